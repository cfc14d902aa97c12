#include "shell/shell_app.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <random>
#include <thread>

#include "export/encoder_util.h"
#include "lib/dispatcher.h"
#include "platform/platform.h"
#include "shell/scripts.h"
#include "shell/services.h"
#include "shell/support/media_length.h"
#include "shell/support/page_events.h"
#include "shell/support/page_server.h"
#include "shell/support/sound_copy.h"
#include "shell/support/web_rules.h"

namespace mirolune::shell {

namespace {

constexpr int kStatusOk = 200;
constexpr int kStatusRejected = 400;
constexpr int kStatusForbidden = 403;
constexpr int kStatusNotFound = 404;

// The page's hidden file input that takes the files the shell gives it (see give_files).
constexpr const char* kGivenFilesInput = "data-media=\"given-files\"";

// Finishes a scheme request with a whole body.
void finish_request(WebKitURISchemeRequest* request, int status, const char* content_type, Bytes body) {
  auto* kept = new Bytes(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      kept->data(), kept->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, kept);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  soup_message_headers_append(headers, "Content-Type", content_type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
  finish_request(request, status, "text/plain; charset=utf-8", Bytes(text.begin(), text.end()));
}

void finish_answer(WebKitURISchemeRequest* request, Result<Answer> result) {
  if (!result) return finish_text(request, kStatusRejected, result.error());
  if (result->is_raw) return finish_request(request, kStatusOk, "application/octet-stream", std::move(result->raw));
  std::string text = result->json.dump(-1, ' ', false, Json::error_handler_t::replace);
  finish_request(request, kStatusOk, "application/json", Bytes(text.begin(), text.end()));
}

Result<Bytes> read_body(WebKitURISchemeRequest* request) {
  Bytes body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  // The body is held in memory by WebKit, so reading it here does not wait on the page.
  std::uint8_t chunk[64 * 1024];
  GError* error = nullptr;
  for (;;) {
    gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, &error);
    if (n < 0) {
      std::string text = std::string("failed to read the request body: ") + error->message;
      g_error_free(error);
      g_object_unref(stream);
      return fail(text);
    }
    if (n == 0) break;
    body.insert(body.end(), chunk, chunk + n);
  }
  g_object_unref(stream);
  return body;
}

// What WebKit reports as the reason the web process ended, as the log and the page's toast say it.
const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "the web process crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "the web process exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "the web process was terminated by the program";
  }
  return "the web process ended";
}

std::filesystem::path cache_dir(const std::string& identifier) {
  return std::filesystem::path(g_get_user_cache_dir()) / identifier;
}

// "<identifier>.webview" beside the application data folder. Storage that an earlier version kept inside the
// application data folder ("webview") is moved there once, so no project media or setting is lost.
std::filesystem::path web_storage_dir(const std::filesystem::path& app_data) {
  std::filesystem::path dir = app_data.parent_path() / (app_data.filename().string() + ".webview");
  std::filesystem::path earlier = app_data / "webview";
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(dir, ec)) &&
      std::filesystem::is_directory(std::filesystem::symlink_status(earlier, ec)))
    std::filesystem::rename(earlier, dir, ec);
  return dir;
}

}  // namespace

ShellApp::ShellApp(config::AppContext context, config::Grant grant, ShellOptions options)
    : context_(std::move(context)),
      grant_(std::move(grant)),
      options_(std::move(options)),
      media_store_([this] { return host_->temp_dir(); }),
      media_server_(media_store_) {
  // Events from any thread reach the page through the main loop, in the order they were emitted, and only the
  // page their job was started by.
  sink_ = std::make_unique<PageEvents>(
      [this](std::function<void()> fn) { queue_.post(std::move(fn)); }, [this] { return page_generation(); },
      [this](const std::string& name, const std::optional<Json>& payload) { deliver_event(name, payload); });
  std::random_device random;
  char hex[9];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(random()));
    invoke_key_ += hex;
  }
  host_ = std::make_unique<Host>(HostFolders::from_system(), *sink_);

  // The web view's storage (local storage, IndexedDB) persists in a folder of its own beside the application
  // data folder, which is made only when the font store or the downloader update needs it.
  WebKitWebsiteDataManager* data = nullptr;
  if (auto app_data = host_->app_data_dir()) {
    std::string data_dir = web_storage_dir(*app_data).string();
    std::string cache = cache_dir(context_.identifier).string();
    data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                           cache.c_str(), nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), &ShellApp::on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(&ShellApp::on_automation_started), this);
  }
}

ShellApp::~ShellApp() {
  forget_file_choices();
  if (web_context_ != nullptr) g_object_unref(web_context_);
}

void ShellApp::run() {
  // The window appears once the loop runs; the setup step follows it.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer self) -> gboolean {
        static_cast<ShellApp*>(self)->on_loop_ready();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  gtk_main();
  host_->shutdown();
  media_store_.release_all();
  if (restart_requested_) {
    std::vector<char*> argv;
    argv.push_back(options_.executable.data());
    for (auto& arg : options_.argv) argv.push_back(arg.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
      g_printerr("failed to restart: %s\n", error->message);
      g_error_free(error);
    }
  }
}

void ShellApp::on_loop_ready() {
  create_window();
  // Copies of media files that a crashed or killed run left behind; those of a running program stay (locked).
  if (auto temp = host_->temp_dir()) {
    std::thread([folder = *temp] { MediaStore::remove_leftovers(folder); }).detach();
  }
  // Exceptions must not unwind through GLib's frames: a failed setup step ends the program here.
  try {
    host_->setup();
  } catch (const std::exception&) {
    std::fprintf(stderr, "failed to spawn thread\n");
    std::_Exit(101);
  }
}

void ShellApp::create_window() {
  if (window_ != nullptr) return;
  const config::WindowConfig& cfg = window_config();

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Only the main frame's script knows the key of this run; requests without it are refused.
  std::string ipc_source = ipc_script();
  std::string placeholder = "__MIROLUNE_INVOKE_KEY__";
  if (auto at = ipc_source.find(placeholder); at != std::string::npos)
    ipc_source.replace(at, placeholder.size(), invoke_key_);
  WebKitUserScript* ipc = webkit_user_script_new(ipc_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  WebKitUserScript* links = webkit_user_script_new(link_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, ipc);
  webkit_user_content_manager_add_script(content, links);
  webkit_user_script_unref(ipc);
  webkit_user_script_unref(links);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Canvases too are painted by the CPU where GL is software (see software_gl.h). There every frame of a running
  // animation is composited by the rasterizer on all the machine's cores (a pulsing button alone took most of two
  // of them, and the page's own thread waited its turn): the page is asked for reduced motion, which the engine
  // reads from GTK's animation setting.
  if (options_.software_gl) {
    webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  }

  // The page plays its own tracks: a second track's element, made while the song plays (a video added beside
  // it), starts without a press of its own.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       content, "settings", settings, "website-policies", policies,
                                       "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  g_object_unref(policies);
  GdkRGBA black = {cfg.background_color.r / 255.0, cfg.background_color.g / 255.0, cfg.background_color.b / 255.0,
                   cfg.background_color.a / 255.0};
  webkit_web_view_set_background_color(view_, &black);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&ShellApp::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&ShellApp::on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&ShellApp::on_web_process_terminated), this);
  g_signal_connect(view_, "run-file-chooser", G_CALLBACK(&ShellApp::on_run_file_chooser), this);
  // Only seen here: the engine's own handlers still take the drag to the page.
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(&ShellApp::on_drag_data_received), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(&ShellApp::on_drag_drop), this);
  // A page that stops answering leaves the window as still as a dead one: say so where it can be seen.
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(+[](GObject* view, GParamSpec*, gpointer) {
                     g_printerr(webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view))
                                    ? "the window's page answers again\n"
                                    : "the window's page stopped answering\n");
                   }),
                   nullptr);
  // The page (or the automation session) closing its view closes the window.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     auto* app = static_cast<ShellApp*>(self);
                     if (app->window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(app->window_));
                   }),
                   this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, cfg.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(cfg.width), static_cast<int>(cfg.height));
  GdkGeometry limits{};
  limits.min_width = static_cast<int>(cfg.min_width);
  limits.min_height = static_cast<int>(cfg.min_height);
  gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #000; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  if (context_.icon != nullptr) {
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(context_.icon->data(), GDK_COLORSPACE_RGB, TRUE, 8, config::kIconSizePx,
                                               config::kIconSizePx, config::kIconSizePx * 4, nullptr, nullptr);
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
  }
  if (cfg.maximized) gtk_window_maximize(window_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&ShellApp::on_window_destroy), this);
  gtk_widget_show_all(GTK_WIDGET(window_));

  std::string url = std::string(kOrigin) + "/" + cfg.url;
  webkit_web_view_load_uri(view_, url.c_str());
}

void ShellApp::on_window_destroy(GtkWidget*, gpointer self) {
  auto* app = static_cast<ShellApp*>(self);
  app->window_ = nullptr;
  app->view_ = nullptr;
  gtk_main_quit();
}

void ShellApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, config::kPackageName.data());
  webkit_application_info_set_version(info, 1, 4, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&ShellApp::on_automation_create_web_view), self);
}

WebKitWebView* ShellApp::on_automation_create_web_view(WebKitAutomationSession*, gpointer self) {
  auto* app = static_cast<ShellApp*>(self);
  app->create_window();
  return app->view_;
}

// The engine's network process carries a song's bytes to its media elements (the whole file, loaded ahead) and
// into the page's database: on two CPUs that work kept the window from drawing for a fifth of a second at a time
// while a big file loaded. It runs in the background, as the encoder's children do; started anew (after a crash),
// it is moved again when the next file comes.
void ShellApp::background_engine_transfers() { platform::move_started_programs_to_background("WebKitNetworkProcess"); }

void ShellApp::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* app = static_cast<ShellApp*>(self);
  if (event == WEBKIT_LOAD_FINISHED) {
    app->drop_restart_mark();
    app->background_engine_transfers();
  }
  // A new document (a reload, a navigation of the main frame) replaces the page and all it had started.
  if (event == WEBKIT_LOAD_COMMITTED) app->page_gone();
}

// The page's listeners, resources and callbacks are gone with it, and nobody is left to hear of its jobs:
// they stop as when the window closes (children ended, partial outputs deleted), before anything of the next
// page runs, so its first export or import is not refused as already running.
void ShellApp::page_gone() {
  host_->cancel_jobs();
  // After the jobs' last events: those are dropped with everything else queued for the old page.
  ++page_generation_;
  events_.clear();
  resources_.clear();
  // The old page's media elements are gone with it, and so are the addresses it could ask for.
  media_store_.release_all();
  forget_file_choices();
}

// The engine's own dialog still answers the page (FALSE); the request is kept to learn what was chosen in it. The
// click on the page's input for given files is answered with those files, and no dialog.
gboolean ShellApp::on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self) {
  auto* app = static_cast<ShellApp*>(self);
  if (app->given_choice_) {
    auto paths = std::move(*app->given_choice_);
    app->given_choice_.reset();
    std::vector<const gchar*> files;
    for (const auto& path : paths) files.push_back(path.c_str());
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, files.data());
    return TRUE;
  }
  if (auto oldest = app->file_choices_.keep(WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request))))
    g_object_unref(*oldest);
  return FALSE;
}

void ShellApp::forget_file_choices() {
  for (auto* request : file_choices_.take_all()) g_object_unref(request);
  outside_drop_.forget();
  dropped_files_.take_all();
}

// The local files a drag from another program offers (a file manager's "file://" addresses). The engine asks for
// each of the drag's forms; the others (text, markup) are not looked at.
void ShellApp::on_drag_data_received(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint, guint,
                                     gpointer self) {
  if (gtk_drag_get_source_widget(drag) != nullptr) return;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return;
  std::vector<std::filesystem::path> paths;
  for (gchar** uri = uris; *uri != nullptr; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  static_cast<ShellApp*>(self)->outside_drop_.offered(drag, std::move(paths));
}

gboolean ShellApp::on_drag_drop(GtkWidget*, GdkDragContext* drag, gint, gint, guint, gpointer self) {
  static_cast<ShellApp*>(self)->outside_drop_.dropped(drag, gtk_drag_get_source_widget(drag) == nullptr);
  return FALSE;
}

std::vector<std::filesystem::path> ShellApp::take_dropped_files() {
  auto files = outside_drop_.take();
  if (!files.empty()) dropped_files_.keep(files);
  return files;
}

// A script the shell runs has the user's activation, which the engine asks of a file input's click (a drop gives
// the page none). The click's request for a chooser reaches the shell before the script's end does.
void ShellApp::give_files(std::vector<std::filesystem::path> paths, std::function<void(bool)> done) {
  struct Pending {
    ShellApp* app;
    std::function<void(bool)> done;
  };
  static const std::string script = std::string("document.querySelector('input[") + kGivenFilesInput + "]')?.click()";
  // One giving at a time (the page asks one at a time): files asked for meanwhile the page reads in itself.
  if (view_ == nullptr || given_choice_.has_value()) return done(false);
  given_choice_ = std::move(paths);
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
          g_object_unref(value);
        bool taken = !pending->app->given_choice_.has_value();
        pending->app->given_choice_.reset();
        pending->done(taken);
      },
      new Pending{this, std::move(done)});
}

std::optional<std::filesystem::path> ShellApp::chosen_file(const FileDescription& file) const {
  std::vector<std::filesystem::path> chosen;
  for (auto* request : file_choices_.all()) {
    const gchar* const* files = webkit_file_chooser_request_get_selected_files(request);
    for (; files != nullptr && *files != nullptr; ++files) chosen.emplace_back(*files);
  }
  for (const auto& drop : dropped_files_.all()) chosen.insert(chosen.end(), drop.begin(), drop.end());
  return match_chosen_file(chosen, file, stat_file);
}

Result<std::string> ShellApp::media_adopt(const std::filesystem::path& path, const FileDescription& file,
                                          std::string_view content_type) {
  background_engine_transfers();
  auto id = copy_chosen_file(media_store_, path, file, content_type);
  if (!id) return std::move(id).take_error();
  return media_server_.address_of(*id);
}

Result<void> ShellApp::media_open(std::string_view content_type) {
  background_engine_transfers();
  if (auto started = media_server_.start(); !started) return started;
  return media_store_.open(content_type);
}

Result<std::string> ShellApp::media_close() {
  auto id = media_store_.close();
  if (!id) return std::move(id).take_error();
  return media_server_.address_of(*id);
}

void ShellApp::media_release(std::string_view address) {
  std::string id = media_server_.id_of(address);
  if (!id.empty()) media_store_.release(id);
}

Result<std::optional<std::string>> ShellApp::media_sound(std::string_view address) {
  auto input = media_store_.path_of(media_server_.id_of(address));
  if (!input) return fail("no media copy at that address");
  auto ffmpeg = ffmpeg_path(*host_);
  if (!ffmpeg) return std::move(ffmpeg).take_error();
  bool silent = false;
  auto id = media_store_.make("audio/wav", ".wav", [&](int fd) -> Result<void> {
    auto decoded = decode_sound(*ffmpeg, *input, fd);
    if (!decoded) return std::move(decoded).take_error();
    silent = *decoded == SoundOutcome::no_sound;
    return {};
  });
  if (!id) return std::move(id).take_error();
  if (silent) {
    media_store_.release(*id);
    return std::optional<std::string>();
  }
  return std::optional<std::string>(media_server_.address_of(*id));
}

Result<MediaProbe> ShellApp::media_probe(std::string_view address) const {
  auto input = media_store_.path_of(media_server_.id_of(address));
  if (!input) return fail("no media copy at that address");
  auto ffmpeg = ffmpeg_path(*host_);
  if (!ffmpeg) return std::move(ffmpeg).take_error();
  return probe_media(*ffmpeg, *input);
}

Result<SoundPeaks> ShellApp::media_peaks(std::string_view address, std::span<const std::size_t> counts) const {
  auto wav = media_store_.path_of(media_server_.id_of(address));
  if (!wav) return fail("no decoded sound at that address");
  return float_wav_peaks(*wav, counts);
}

void ShellApp::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  static_cast<ShellApp*>(self)->web_process_ended(reason);
}

// The window keeps its web view when the web process behind it ends, but nothing in it answers any more:
// load the page again in a new web process, and let the new page know, so it can tell the user.
void ShellApp::web_process_ended(WebKitWebProcessTerminationReason reason) {
  const char* why = termination_text(reason);
  page_gone();
  if (view_ == nullptr) return;
  if (!view_restarts_.allow(ViewRestarts::Clock::now())) {
    g_printerr("the window's page stopped: %s; not loading it again after %zu restarts within %lld s\n", why,
               ViewRestarts::kMaxRestarts, static_cast<long long>(ViewRestarts::kWindow.count()));
    return;
  }
  g_printerr("the window's page stopped: %s; loading it again\n", why);

  drop_restart_mark();
  std::string mark =
      "if (location.protocol === \"mirolune:\" && location.host === \"localhost\")\n"
      "  Object.defineProperty(window, \"__MIROLUNE_VIEW_RESTARTED__\", { value: " +
      Json(why).dump() + ", enumerable: false, writable: false, configurable: false });\n";
  restart_mark_ = webkit_user_script_new(mark.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view_), restart_mark_);

  const char* current = webkit_web_view_get_uri(view_);
  std::string url = current != nullptr && is_own_page(current) ? std::string(current)
                                                               : std::string(kOrigin) + "/" + window_config().url;
  webkit_web_view_load_uri(view_, url.c_str());
}

void ShellApp::drop_restart_mark() {
  if (restart_mark_ == nullptr) return;
  if (view_ != nullptr)
    webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(view_), restart_mark_);
  webkit_user_script_unref(restart_mark_);
  restart_mark_ = nullptr;
}

ChannelSender::ChannelSender(ShellApp& app, std::uint32_t channel)
    : app_(app), channel_(channel), page_(app.page_generation()) {}

void ChannelSender::send(Json message) {
  std::lock_guard lock(mutex_);
  post(channel_message_script(channel_, next_index_++, message));
}

void ChannelSender::end() {
  std::lock_guard lock(mutex_);
  post(channel_end_script(channel_, next_index_));
}

// A later page may hold a channel of the same id: messages for a page that is gone are dropped.
void ChannelSender::post(std::string script) {
  app_.main_queue().post([app = &app_, page = page_, script = std::move(script)] {
    if (page == app->page_generation()) app->run_script(script);
  });
}

void ShellApp::run_script(const std::string& script) {
  if (view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void ShellApp::deliver_event(const std::string& name, const std::optional<Json>& payload) {
  if (auto script = events_.delivery_script(name, payload)) run_script(*script);
}

std::uint32_t ShellApp::add_resource(std::shared_ptr<void> object) {
  std::uint32_t rid = next_resource_++;
  resources_[rid] = std::move(object);
  return rid;
}

bool ShellApp::close_resource(std::uint32_t rid) { return resources_.erase(rid) > 0; }

void ShellApp::restart() {
  restart_requested_ = true;
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

gboolean ShellApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) {
  return static_cast<ShellApp*>(self)->decide_policy(decision, type);
}

bool ShellApp::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The one frame test WebKit gives: the main frame shows only the application's own page. A blank or
    // generated document let through below stops here when it is the main frame's.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response) ||
        is_own_page(uri != nullptr ? uri : ""))
      return false;  // WebKit's default
    webkit_policy_decision_ignore(decision);
    return true;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return false;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view address = uri != nullptr ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    if (is_own_page(address)) {
      webkit_policy_decision_use(decision);
      return true;
    }
    // Frames inside the page may hold blank or generated documents; nothing navigates to another origin.
    // A navigation does not tell its frame (its frame name is only a link's target), so the main frame is
    // held to its own page when the document's response arrives (above).
    if (address.starts_with("about:") || address.starts_with("blob:") || address.starts_with("data:")) {
      webkit_policy_decision_use(decision);
      return true;
    }
  }
  webkit_policy_decision_ignore(decision);
  if (is_openable_address(address) && webkit_navigation_action_is_user_gesture(action)) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
      g_printerr("failed to open %s: %s\n", uri, error->message);
      g_error_free(error);
    }
  }
  return true;
}

void ShellApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<ShellApp*>(self)->handle_scheme_request(request);
}

void ShellApp::handle_scheme_request(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  std::string path = raw_path != nullptr ? raw_path : "/";
  if (uri == nullptr || !is_own_page(uri)) return finish_text(request, kStatusNotFound, "not found");

  if (method != nullptr && std::strcmp(method, "POST") == 0 && path.starts_with(kIpcPrefix))
    return handle_command(request, path);

  auto decoded = percent_decode(path);
  if (!decoded) return finish_text(request, kStatusNotFound, "not found");
  auto file = serve_page_file(context_.assets, *decoded);
  if (!file) return finish_text(request, 500, file.error());
  if (!*file) return finish_text(request, kStatusNotFound, "not found");
  finish_request(request, kStatusOk, (*file)->content_type.c_str(), std::move((*file)->body));
}

void ShellApp::handle_command(WebKitURISchemeRequest* request, const std::string& path) {
  // Only the main window's page may call: the request must come from its view and carry its origin.
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* referer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  const char* key = headers != nullptr ? soup_message_headers_get_one(headers, "Mirolune-Invoke-Key") : nullptr;
  // WebKit sends no Origin for a same-origin POST on a custom scheme; a cross-origin one always has it.
  bool own_origin = origin != nullptr ? kOrigin == origin : (referer != nullptr && is_own_page(referer));
  if (view_ == nullptr || webkit_uri_scheme_request_get_web_view(request) != view_ || !own_origin || key == nullptr ||
      invoke_key_ != key)
    return finish_text(request, kStatusForbidden, "commands are answered only for the application's own page");

  auto name = percent_decode(std::string_view(path).substr(kIpcPrefix.size()));
  if (!name) return finish_text(request, kStatusRejected, "invalid command name");
  auto body = read_body(request);
  if (!body) return finish_text(request, kStatusRejected, body.error());
  const char* type = headers != nullptr ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
  Request req;
  req.name = *name;
  // The jobs it starts send their events to this page only.
  req.page = page_generation();
  if (type != nullptr && std::strcmp(type, "application/json") == 0) {
    Json args = Json::parse(body->begin(), body->end(), nullptr, false);
    if (args.is_discarded()) return finish_text(request, kStatusRejected, "the command's arguments are not JSON");
    req.body = std::move(args);
  } else {
    req.body = std::move(*body);
  }

  // The answer may come later, from another thread: keep the request until then.
  g_object_ref(request);
  auto answered = std::make_shared<bool>(false);
  Reply reply = [this, request, answered](Result<Answer> result) {
    auto finish = [request, answered, result = std::move(result)]() mutable {
      if (*answered) return;
      *answered = true;
      finish_answer(request, std::move(result));
      g_object_unref(request);
    };
    if (queue_.on_main_thread())
      finish();
    else
      queue_.post(std::move(finish));
  };

  if (req.name.starts_with("plugin:")) {
    auto allowed = config::check_grant(grant_, window_config().label, req.name);
    if (!allowed) return reply(std::move(allowed).take_error());
    std::string missing = not_found_text(req.name);
    if (!run_service(*this, req, **allowed, reply)) reply(fail(missing));
    return;
  }
  std::string missing = not_found_text(req.name);
  if (!invoke_handler(*host_, std::move(req), reply)) reply(fail(missing));
}

}  // namespace mirolune::shell
