#!/bin/sh
# Fake encoder: probes fail; an encode creates its output and then hangs without reading its input.
for a in "$@"; do out="$a"; done
case " $* " in *" pipe:0 "*) ;; *) exit 1 ;; esac
: > "$out"
exec sleep 600
