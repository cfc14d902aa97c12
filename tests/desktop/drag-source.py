#!/usr/bin/python3
# A window that offers the files named on its command line for dragging, as a file manager does: a drag that
# starts on it carries their "file://" addresses (text/uri-list). It is 200 by 200 pixels, its top left corner
# where DRAG_SOURCE_AT says ("x,y"; else the screen's), and prints "ready" once shown and "dropped" after a drag.
import os
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uris = [GLib.filename_to_uri(path, None) for path in sys.argv[1:]]
window = Gtk.Window(title="drag-source")
window.set_default_size(200, 200)
at = [int(v) for v in os.environ.get("DRAG_SOURCE_AT", "0,0").split(",")]
window.move(at[0], at[1])
box = Gtk.EventBox()
box.add(Gtk.Label(label="files"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
box.drag_source_add_uri_targets()
box.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris(uris))
box.connect("drag-end", lambda *_: print("dropped", flush=True))
box.connect("drag-failed", lambda _w, _c, result: print("failed", result, flush=True) or False)
window.connect("destroy", Gtk.main_quit)


def shown(*_):
    print("ready", flush=True)
    return False


window.connect("map-event", shown)
window.show_all()
Gtk.main()
