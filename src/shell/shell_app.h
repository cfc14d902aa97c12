// The desktop shell: the main window with its web view, the embedded page under the shell's scheme,
// the page's command requests, events to the page, and the built-in services.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/permissions.h"
#include "lib/host.h"
#include "shell/main_queue.h"
#include "shell/support/chosen_files.h"
#include "shell/support/event_hub.h"
#include "shell/support/media_length.h"
#include "shell/support/media_server.h"
#include "shell/support/media_store.h"
#include "shell/support/sound_peaks.h"
#include "shell/support/view_restarts.h"

namespace mirolune::shell {

struct ShellOptions {
  bool automation = false;        // let WebKitWebDriver drive the window
  std::vector<std::string> argv;  // the program's own arguments, for a restart
  std::string executable;         // the program's path at start (an update may replace the file meanwhile)
  bool software_gl = false;       // the machine's GL is a software rasterizer: the engine paints on the CPU
};

class ShellApp;

// Streams messages to a page IpcChannel (its reference "__CHANNEL__:" + id came in the arguments).
// Usable from any thread; messages reach the page in the order sent, numbered from 0, then the end marker.
class ChannelSender {
 public:
  // Bound to the page that asked for it: once that page is gone, nothing more is sent.
  ChannelSender(ShellApp& app, std::uint32_t channel);
  void send(Json message);
  void end();

 private:
  void post(std::string script);

  ShellApp& app_;
  std::uint32_t channel_;
  std::uint64_t page_;
  std::mutex mutex_;
  std::uint32_t next_index_ = 0;
};

class ShellApp {
 public:
  ShellApp(config::AppContext context, config::Grant grant, ShellOptions options);
  ~ShellApp();
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  // Runs the GTK main loop until the main window closes.
  void run();

  Host& host() { return *host_; }
  GtkWindow* window() { return window_; }
  EventHub& event_hub() { return events_; }
  MainQueue& main_queue() { return queue_; }
  const config::AppContext& context() const { return context_; }
  const config::WindowConfig& window_config() const { return context_.windows.front(); }

  // Runs a script in the page's main world (main thread only).
  void run_script(const std::string& script);
  // Host-side objects the page holds by resource id.
  std::uint32_t add_resource(std::shared_ptr<void> object);
  bool close_resource(std::uint32_t rid);
  // Media copies for the window's media elements (see MediaServer): a hand-over starts the server when it
  // first runs; close answers the copy's address, release deletes the copy behind an address.
  Result<void> media_open(std::string_view content_type);
  MediaStore& media_store() { return media_store_; }
  Result<std::string> media_close();
  void media_release(std::string_view address);
  // A file the user chose in the window's own file dialog or dropped on it that `file` describes (see
  // chosen_files.h), or nothing.
  std::optional<std::filesystem::path> chosen_file(const FileDescription& file) const;
  // The files of the drop from another program the window saw last, once (see OutsideDrop); they are then chosen
  // files.
  std::vector<std::filesystem::path> take_dropped_files();
  // Hands `paths` to the page's input for the files the shell gives it (its "given-files" input) through the engine's
  // own file chooser, which makes the page's files of them as of a dialog's choice, read from their paths; `done`
  // learns whether the input took them (false when the page had no such input). Main thread only.
  void give_files(std::vector<std::filesystem::path> paths, std::function<void(bool)> done);
  // Copies that chosen file into a media copy itself and answers the copy's address. Blocks while the disk copies:
  // call it on a worker, after media_start.
  Result<std::string> media_adopt(const std::filesystem::path& path, const FileDescription& file,
                                  std::string_view content_type);
  Result<void> media_start() { return media_server_.start(); }
  // Decodes the sound of the copy at `address` into a copy of its own (see sound_copy.h) and answers that
  // copy's address; nothing when the file has no sound. Blocks while the encoder runs: call it on a worker.
  Result<std::optional<std::string>> media_sound(std::string_view address);
  // The length in seconds and the streams of the copy at `address` as the encoder reads them from its container
  // (see media_length.h). Blocks while the encoder runs: call it on a worker.
  Result<MediaProbe> media_probe(std::string_view address) const;
  // The waveform peaks of the decoded sound at `address` (see sound_peaks.h). Reads the whole copy: call it on a
  // worker.
  Result<SoundPeaks> media_peaks(std::string_view address, std::span<const std::size_t> counts) const;
  // Ends the loop after starting a new instance of the program.
  void restart();
  // Counts the documents the window has shown; what was queued for one page is not handed to the next.
  std::uint64_t page_generation() const { return page_generation_.load(); }

 private:
  void create_window();
  void on_loop_ready();
  void handle_scheme_request(WebKitURISchemeRequest* request);
  void handle_command(WebKitURISchemeRequest* request, const std::string& path);
  bool decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void deliver_event(const std::string& name, const std::optional<Json>& payload);
  void web_process_ended(WebKitWebProcessTerminationReason reason);
  void page_gone();
  void drop_restart_mark();

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);
  static void on_window_destroy(GtkWidget*, gpointer self);
  static gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint, guint,
                                    gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext* drag, gint, gint, guint, gpointer self);
  void forget_file_choices();
  void background_engine_transfers();

  config::AppContext context_;
  config::Grant grant_;
  ShellOptions options_;
  MainQueue queue_;
  std::unique_ptr<EventSink> sink_;
  std::unique_ptr<Host> host_;
  EventHub events_;
  MediaStore media_store_;
  MediaServer media_server_;
  std::map<std::uint32_t, std::shared_ptr<void>> resources_;
  std::uint32_t next_resource_ = 1;
  std::atomic<std::uint64_t> page_generation_{0};
  bool restart_requested_ = false;
  std::string invoke_key_;
  ViewRestarts view_restarts_;
  // Tells the page loaded after the web process ended why it was loaded again; dropped once it has loaded.
  WebKitUserScript* restart_mark_ = nullptr;
  // The last few file dialogs the page's file inputs opened (held: their chosen files are read when asked).
  RecentChoices<WebKitFileChooserRequest*> file_choices_;
  // The latest drag from another program, and the files of the last few such drops the page took.
  OutsideDrop<const GdkDragContext*> outside_drop_;
  RecentChoices<std::vector<std::filesystem::path>> dropped_files_;
  // The files the next file chooser the page opens is answered with, while the page's input for given files is
  // clicked (see give_files).
  std::optional<std::vector<std::filesystem::path>> given_choice_;

  WebKitWebContext* web_context_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace mirolune::shell
