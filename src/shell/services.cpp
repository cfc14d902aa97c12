#include "shell/services.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "lib/args.h"
#include "shell/shell_app.h"
#include "shell/support/save_path.h"
#include "shell/support/web_rules.h"
#include "shell/updater_service.h"
#include "youtube/youtube_import.h"

namespace mirolune::shell {

namespace {

// The command's own name inside its area, for argument error texts ("open" of "plugin:dialog|open").
std::string_view short_name(const Request& req) {
  std::string_view name = req.name;
  auto bar = name.find('|');
  return bar == std::string_view::npos ? name : name.substr(bar + 1);
}

Result<void> launch_uri(const std::string& uri, const std::string& what) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  std::string text = "failed to open " + what + ": " + error->message;
  g_error_free(error);
  return fail(std::move(text));
}

// -- events

void event_listen(ShellApp& app, const Request& req, const config::GrantEntry&, Reply reply) {
  auto event = args::text(req, short_name(req), "event");
  if (!event) return reply(std::move(event).take_error());
  auto handler = args::u32(req, short_name(req), "handler");
  if (!handler) return reply(std::move(handler).take_error());
  auto id = app.event_hub().listen(*event, *handler);
  if (!id) return reply(std::move(id).take_error());
  reply(Answer::value(*id));
}

void event_unlisten(ShellApp& app, const Request& req, const config::GrantEntry&, Reply reply) {
  auto event = args::text(req, short_name(req), "event");
  if (!event) return reply(std::move(event).take_error());
  auto id = args::u32(req, short_name(req), "eventId");
  if (!id) return reply(std::move(id).take_error());
  app.event_hub().unlisten(*event, *id);
  reply(Answer::null());
}

// -- dialogs

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogOptions {
  std::string title;
  std::string default_path;
  std::vector<DialogFilter> filters;
  bool multiple = false;
};

Result<DialogOptions> dialog_options(const Request& req) {
  DialogOptions out;
  if (req.is_raw() || !req.json().is_object()) return out;
  auto it = req.json().find("options");
  if (it == req.json().end() || it->is_null()) return out;
  const Json& o = *it;
  auto bad = [&](std::string_view reason) { return fail(args::invalid(short_name(req), "options", reason)); };
  if (!o.is_object()) return bad("expected a map, found " + args::describe(o));
  if (auto t = o.find("title"); t != o.end() && !t->is_null()) {
    if (!t->is_string()) return bad("`title` must be a string");
    out.title = t->get<std::string>();
  }
  if (auto p = o.find("defaultPath"); p != o.end() && !p->is_null()) {
    if (!p->is_string()) return bad("`defaultPath` must be a string");
    out.default_path = p->get<std::string>();
  }
  if (auto m = o.find("multiple"); m != o.end() && !m->is_null()) {
    if (!m->is_boolean()) return bad("`multiple` must be a boolean");
    out.multiple = m->get<bool>();
  }
  if (auto f = o.find("filters"); f != o.end() && !f->is_null()) {
    if (!f->is_array()) return bad("`filters` must be a sequence");
    for (const auto& item : *f) {
      if (!item.is_object() || !item.contains("name") || !item["name"].is_string() || !item.contains("extensions") ||
          !item["extensions"].is_array())
        return bad("each filter needs a `name` and a list of `extensions`");
      DialogFilter filter{item["name"].get<std::string>(), {}};
      for (const auto& ext : item["extensions"]) {
        if (!ext.is_string()) return bad("each extension must be a string");
        filter.extensions.push_back(ext.get<std::string>());
      }
      out.filters.push_back(std::move(filter));
    }
  }
  return out;
}

// GTK's patterns are case-sensitive: "ttf" becomes "*.[tT][tT][fF]".
std::string any_case_pattern(const std::string& extension) {
  std::string out = "*.";
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      out.push_back('[');
      out.push_back(static_cast<char>(std::tolower(c)));
      out.push_back(static_cast<char>(std::toupper(c)));
      out.push_back(']');
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      out.push_back('[');
      out.push_back(static_cast<char>(c));
      out.push_back(']');
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

struct PendingDialog {
  GtkFileChooserNative* chooser = nullptr;
  GtkWindow* parent = nullptr;
  Reply reply;
  bool save = false;
  bool multiple = false;
  std::vector<std::pair<GtkFileFilter*, std::vector<std::string>>> extensions;  // per filter, to complete a name
};

std::string file_path(GFile* file) {
  char* path = g_file_get_path(file);
  std::string out = path != nullptr ? path : "";
  g_free(path);
  return out;
}

// Asks before the chosen path replaces an existing file; the default answer keeps it.
bool confirm_replace(GtkWindow* parent, const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  GtkWidget* box = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_NONE, "A file named \u201c%s\u201d already exists. Do you want to replace it?", name.c_str());
  gtk_window_set_title(GTK_WINDOW(box), "Replace File");
  gtk_dialog_add_buttons(GTK_DIALOG(box), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
  bool replace = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_ACCEPT;
  gtk_widget_destroy(box);
  return replace;
}

void on_dialog_response(GtkNativeDialog*, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->chooser);
  Answer answer = Answer::null();
  if (response == GTK_RESPONSE_ACCEPT) {
    if (pending->multiple) {
      Json paths = Json::array();
      GSList* files = gtk_file_chooser_get_files(chooser);
      for (GSList* f = files; f != nullptr; f = f->next) {
        paths.push_back(file_path(G_FILE(f->data)));
        g_object_unref(f->data);
      }
      g_slist_free(files);
      answer = Answer::value(std::move(paths));
    } else {
      GFile* file = gtk_file_chooser_get_file(chooser);
      std::string path = file != nullptr ? file_path(file) : "";
      if (file != nullptr) g_object_unref(file);
      // A name typed without the chosen type's extension gets its first one, as a save dialog should.
      if (pending->save && !path.empty()) {
        GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
        std::vector<std::string> none;
        const std::vector<std::string>* exts = &none;
        for (const auto& [filter, e] : pending->extensions)
          if (filter == chosen) exts = &e;
        SavePath completed = complete_save_path(path, *exts);
        path = completed.replaces && !confirm_replace(pending->parent, completed.path) ? std::string() : completed.path;
      }
      answer = path.empty() ? Answer::null() : Answer::value(path);
    }
  }
  pending->reply(std::move(answer));
  g_object_unref(pending->chooser);
}

void show_dialog(ShellApp& app, const Request& req, Reply reply, bool save) {
  auto options = dialog_options(req);
  if (!options) return reply(std::move(options).take_error());
  auto pending = std::make_unique<PendingDialog>();
  pending->save = save;
  pending->parent = app.window();
  pending->multiple = !save && options->multiple;
  const char* title = !options->title.empty() ? options->title.c_str() : (save ? "Save File" : "Open File");
  pending->chooser = gtk_file_chooser_native_new(
      title, app.window(), save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->chooser);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->chooser), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, pending->multiple ? TRUE : FALSE);
  // The chooser's own replace question stays off. It asks only about the name in its field, and the field
  // completes the name given here to the file names of the folder that begin with it ("KaraokeVideo" to
  // "KaraokeVideo.mp4") when the folder's listing arrives after the field took the keyboard, as on a busy
  // machine: the same save was then asked by the chooser's question (whose default answer replaces) or by the
  // one above (whose default keeps the file), by timing alone. Every replacement is asked above instead.
  for (const auto& f : options->filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
    pending->extensions.emplace_back(filter, f.extensions);
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the filter
  }
  if (!options->default_path.empty()) {
    std::string path = options->default_path;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else {
      auto slash = path.rfind('/');
      std::string folder = slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
      std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      if (!folder.empty() && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
      if (save && !name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
    }
  }
  pending->reply = std::move(reply);
  GtkFileChooserNative* native = pending->chooser;
  g_signal_connect(native, "response", G_CALLBACK(on_dialog_response), pending.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void dialog_open(ShellApp& app, const Request& req, const config::GrantEntry&, Reply reply) {
  show_dialog(app, req, std::move(reply), false);
}

void dialog_save(ShellApp& app, const Request& req, const config::GrantEntry&, Reply reply) {
  show_dialog(app, req, std::move(reply), true);
}

// -- opener and shell

void opener_open_path(ShellApp&, const Request& req, const config::GrantEntry& grant, Reply reply) {
  auto path = args::text(req, short_name(req), "path");
  if (!path) return reply(std::move(path).take_error());
  bool in_scope = false;
  if (grant.scope_allow)
    for (const auto& entry : *grant.scope_allow)
      if (entry.contains("path") && entry["path"].is_string() &&
          config::scope_path_matches(entry["path"].get<std::string>(), *path))
        in_scope = true;
  if (!in_scope) return reply(fail("not allowed to open path " + *path));
  GFile* file = g_file_new_for_path(path->c_str());
  char* uri = g_file_get_uri(file);
  auto opened = launch_uri(uri, *path);
  g_free(uri);
  g_object_unref(file);
  if (!opened) return reply(std::move(opened).take_error());
  reply(Answer::null());
}

void shell_open(ShellApp&, const Request& req, const config::GrantEntry&, Reply reply) {
  auto path = args::text(req, short_name(req), "path");
  if (!path) return reply(std::move(path).take_error());
  if (!is_openable_address(*path))
    return reply(fail("refused to open `" + *path + "`: only http, https, mailto and tel addresses are opened"));
  auto opened = launch_uri(*path, *path);
  if (!opened) return reply(std::move(opened).take_error());
  reply(Answer::null());
}

// -- resources and process

void resources_close(ShellApp& app, const Request& req, const config::GrantEntry&, Reply reply) {
  auto rid = args::u32(req, short_name(req), "rid");
  if (!rid) return reply(std::move(rid).take_error());
  if (!app.close_resource(*rid)) return reply(fail("no resource with id " + std::to_string(*rid)));
  reply(Answer::null());
}

void process_restart(ShellApp& app, const Request&, const config::GrantEntry&, Reply reply) {
  reply(Answer::null());
  app.restart();
}

// -- media: the page hands a media file over in chunks; its media elements play the copy from the shell's
// loopback server, which the engine streams correctly where it misreads object addresses of larger files.

void media_open(ShellApp& app, const Request& req, const config::GrantEntry&, Reply reply) {
  auto type = args::optional_text(req, short_name(req), "type");
  if (!type) return reply(std::move(type).take_error());
  auto opened = app.media_open(type->value_or(""));
  if (!opened) return reply(std::move(opened).take_error());
  reply(Answer::null());
}

// The write goes to disk on a worker, so a slow disk never holds up the window; the page sends the next chunk
// only once this one is answered.
void media_write(ShellApp& app, const Request& req, const config::GrantEntry&, Reply reply) {
  auto chunk = args::raw(req, "media chunks are sent as raw bytes");
  if (!chunk) return reply(std::move(chunk).take_error());
  auto started = app.host().run_async([&app, id = app.media_store().pending_id(), bytes = **chunk, reply] {
    auto written = app.media_store().write(id, bytes);
    reply(written ? Result<Answer>(Answer::null()) : Result<Answer>(std::move(written).take_error()));
  });
  if (!started) reply(std::move(started).take_error());
}

void media_close(ShellApp& app, const Request&, const config::GrantEntry&, Reply reply) {
  auto address = app.media_close();
  if (!address) return reply(std::move(address).take_error());
  reply(Answer::value(*address));
}

// The page gave its hand-over up (a chunk it could not read): the partial copy goes at once.
void media_abandon(ShellApp& app, const Request&, const config::GrantEntry&, Reply reply) {
  app.media_store().abandon();
  reply(Answer::null());
}

void media_release(ShellApp& app, const Request& req, const config::GrantEntry&, Reply reply) {
  auto address = args::text(req, short_name(req), "url");
  if (!address) return reply(std::move(address).take_error());
  app.media_release(*address);
  reply(Answer::null());
}

// {name, size, lastModified, type, download?}: when the user chose that file in the window's own dialog or dropped
// it on the window (the page took the drop, see media_dropped), or it is the downloader's file at `download` (inside
// the import folder), the shell copies it itself on a worker and answers the copy's address (the page then sends no
// chunks); null when it is neither.
void media_adopt(ShellApp& app, const Request& req, const config::GrantEntry&, Reply reply) {
  auto name = args::text(req, short_name(req), "name");
  if (!name) return reply(std::move(name).take_error());
  auto size = args::u64(req, short_name(req), "size");
  if (!size) return reply(std::move(size).take_error());
  auto modified = args::lookup(req, short_name(req), "lastModified");
  if (!modified) return reply(std::move(modified).take_error());
  if (!(*modified)->is_number_integer())
    return reply(fail(args::invalid(short_name(req), "lastModified",
                                    "invalid type: " + args::describe(**modified) + ", expected milliseconds")));
  auto type = args::optional_text(req, short_name(req), "type");
  if (!type) return reply(std::move(type).take_error());
  auto download = args::optional_text(req, short_name(req), "download");
  if (!download) return reply(std::move(download).take_error());
  FileDescription file{*name, *size, (*modified)->get<std::int64_t>()};
  std::optional<std::filesystem::path> path;
  if (!download->has_value()) {
    path = app.chosen_file(file);
  } else if (auto imported = imported_file(app.host(), **download)) {
    path = *imported;
  }
  if (!path) return reply(Answer::null());
  if (auto started = app.media_start(); !started) return reply(std::move(started).take_error());
  auto copying = app.host().run_async([&app, path = *path, file, type = type->value_or(""), reply] {
    auto address = app.media_adopt(path, file, type);
    reply(address ? Result<Answer>(Answer::value(*address)) : Result<Answer>(std::move(address).take_error()));
  });
  if (!copying) reply(std::move(copying).take_error());
}

// The regular files just dropped on the window from another program: {files: [{name, size, lastModified, type}],
// given}, the type guessed from the name as the desktop does; no files when the drop had none (or came from the
// page). `given`: the page's input for given files has them, read from their paths as a dialog's choice (see
// give_files); else the page asks for a copy of each through adopt.
void media_dropped(ShellApp& app, const Request&, const config::GrantEntry&, Reply reply) {
  Json files = Json::array();
  std::vector<std::filesystem::path> regular;
  for (const auto& path : app.take_dropped_files()) {
    auto facts = stat_file(path);
    if (!facts || !facts->regular) continue;
    std::string name = path.filename().string();
    gchar* guessed = g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
    gchar* type = g_content_type_get_mime_type(guessed);
    files.push_back(Json{{"name", name},
                         {"size", facts->size},
                         {"lastModified", facts->modified_ms},
                         {"type", type != nullptr ? type : ""}});
    g_free(type);
    g_free(guessed);
    regular.push_back(path);
  }
  if (regular.empty()) return reply(Answer::value(Json{{"files", std::move(files)}, {"given", false}}));
  app.give_files(std::move(regular), [files = std::move(files), reply](bool given) {
    reply(Answer::value(Json{{"files", files}, {"given", given}}));
  });
}

// {download}: gives the page's input for given files the downloader's file at `download` (inside the import folder),
// read from its path as a dialog's choice (see give_files): {given}.
void media_give(ShellApp& app, const Request& req, const config::GrantEntry&, Reply reply) {
  auto download = args::text(req, short_name(req), "download");
  if (!download) return reply(std::move(download).take_error());
  auto path = imported_file(app.host(), *download);
  auto facts = path ? stat_file(*path) : std::nullopt;
  if (!facts || !facts->regular) return reply(Answer::value(Json{{"given", false}}));
  app.give_files({*path}, [reply](bool given) { reply(Answer::value(Json{{"given", given}})); });
}

// Answers `question` about the copy at the request's "url", asked on a worker: its value, or null when it has
// none.
template <typename Question>
void answer_about_copy(ShellApp& app, const Request& req, Reply reply, Question question) {
  auto address = args::text(req, short_name(req), "url");
  if (!address) return reply(std::move(address).take_error());
  auto started = app.host().run_async([address = *address, reply, question] {
    auto found = question(address);
    if (!found) return reply(std::move(found).take_error());
    reply(Answer::value(*found ? Json(**found) : Json()));
  });
  if (!started) reply(std::move(started).take_error());
}

// The sound of a copy, decoded by the encoder program (it takes a second or two for a song).
void media_sound(ShellApp& app, const Request& req, const config::GrantEntry&, Reply reply) {
  answer_about_copy(app, req, std::move(reply),
                    [&app](const std::string& address) { return app.media_sound(address); });
}

// The length and the streams of a copy as the encoder reads them from the container: {seconds (null when the
// container gives none), streams: [{codec, kind}]}, the encoder's names ("h264", "video"). The page measures a
// length so without a media element of its own, whose pipeline would hold up its thread, and checks the player's
// decoders without reading the file's frames itself.
void media_probe(ShellApp& app, const Request& req, const config::GrantEntry&, Reply reply) {
  answer_about_copy(app, req, std::move(reply), [&app](const std::string& address) -> Result<std::optional<Json>> {
    auto probe = app.media_probe(address);
    if (!probe) return std::move(probe).take_error();
    Json streams = Json::array();
    for (const auto& stream : probe->streams) streams.push_back(Json{{"codec", stream.codec}, {"kind", stream.kind}});
    return std::optional<Json>(
        Json{{"seconds", probe->seconds ? Json(*probe->seconds) : Json()}, {"streams", streams}});
  });
}

// The waveform of a decoded sound, reduced on a worker where its samples are; the page gets the peak lists, not
// the samples. {url, counts: [bucket counts]} answers {sampleRate, frames, peaks: {count: [values]}}.
void media_peaks(ShellApp& app, const Request& req, const config::GrantEntry&, Reply reply) {
  auto address = args::text(req, short_name(req), "url");
  if (!address) return reply(std::move(address).take_error());
  auto listed = args::lookup(req, short_name(req), "counts");
  if (!listed) return reply(std::move(listed).take_error());
  if (!(*listed)->is_array())
    return reply(
        fail(args::invalid(short_name(req), "counts",
                           "invalid type: " + args::describe(**listed) + ", expected a list of bucket counts")));
  std::vector<std::size_t> counts;
  for (const Json& count : **listed) {
    if (!count.is_number_unsigned() || count.get<std::uint64_t>() == 0 || count.get<std::uint64_t>() > 1000000)
      return reply(fail(args::invalid(short_name(req), "counts", "a count is not a whole number from 1 to 1000000")));
    counts.push_back(count.get<std::size_t>());
  }
  auto started = app.host().run_async([&app, address = *address, counts = std::move(counts), reply] {
    auto peaks = app.media_peaks(address, counts);
    if (!peaks) return reply(std::move(peaks).take_error());
    Json lists = Json::object();
    for (const auto& [count, values] : peaks->peaks) lists[std::to_string(count)] = values;
    reply(Answer::value(Json{{"sampleRate", peaks->sample_rate}, {"frames", peaks->frames}, {"peaks", lists}}));
  });
  if (!started) reply(std::move(started).take_error());
}

constexpr std::array kServices = {
    // -- events
    ServiceRow{"plugin:event|listen", event_listen},
    ServiceRow{"plugin:event|unlisten", event_unlisten},
    // -- dialogs, opener, shell
    ServiceRow{"plugin:dialog|open", dialog_open},
    ServiceRow{"plugin:dialog|save", dialog_save},
    ServiceRow{"plugin:opener|open_path", opener_open_path},
    ServiceRow{"plugin:shell|open", shell_open},
    // -- resources and process
    ServiceRow{"plugin:resources|close", resources_close},
    ServiceRow{"plugin:process|restart", process_restart},
    // -- updater
    ServiceRow{"plugin:updater|check", updater_check},
    ServiceRow{"plugin:updater|download_and_install", updater_download_and_install},
    // -- media
    ServiceRow{"plugin:media|open", media_open},
    ServiceRow{"plugin:media|write", media_write},
    ServiceRow{"plugin:media|close", media_close},
    ServiceRow{"plugin:media|abandon", media_abandon},
    ServiceRow{"plugin:media|adopt", media_adopt},
    ServiceRow{"plugin:media|dropped", media_dropped},
    ServiceRow{"plugin:media|give", media_give},
    ServiceRow{"plugin:media|release", media_release},
    ServiceRow{"plugin:media|sound", media_sound},
    ServiceRow{"plugin:media|peaks", media_peaks},
    ServiceRow{"plugin:media|probe", media_probe},
};

}  // namespace

std::span<const ServiceRow> service_table() { return kServices; }

bool run_service(ShellApp& app, const Request& req, const config::GrantEntry& grant, Reply reply) {
  for (const auto& row : service_table()) {
    if (row.name != req.name) continue;
    row.run(app, req, grant, std::move(reply));
    return true;
  }
  return false;
}

}  // namespace mirolune::shell
