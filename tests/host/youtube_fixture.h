// Test helpers for the YouTube commands: a host with the fake downloader installed, its log, and an
// interactive mirolune-hostctl session.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "lib/host.h"
#include "platform/child_process.h"
#include "test_support.h"

namespace mirolune {

namespace testing {

inline std::string from_base64(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    ADD_FAILURE() << "not base64";
  out.resize(len);
  return out;
}

// mirolune-hostctl driven one line at a time, for flows whose next request depends on an earlier event.
class HostctlSession {
 public:
  // `env`: variables set for the host on top of the test's own environment.
  explicit HostctlSession(std::vector<std::string> options, std::vector<std::pair<std::string, std::string>> env = {}) {
    SpawnOptions spawn;
    spawn.program = MIROLUNE_HOSTCTL;
    spawn.args = std::move(options);
    spawn.env = std::move(env);
    spawn.in = Stdio::pipe;
    spawn.err = Stdio::inherit;
    auto child = ChildProcess::spawn(spawn);
    if (!child) throw std::runtime_error(child.error());
    child_ = *child;
  }

  void send(const Json& line) {
    std::string text = line.dump() + "\n";
    EXPECT_TRUE(child_->write_stdin(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).ok());
  }

  // The answer to request `id`; events read on the way are kept.
  Json next_answer(int id) {
    while (auto line = read()) {
      if (line->contains("id") && (*line)["id"] == id) return *line;
    }
    ADD_FAILURE() << "hostctl ended without answering " << id;
    return Json();
  }

  Json wait_event(const std::string& name) {
    for (const auto& e : events_)
      if (e["event"] == name) return e;
    while (auto line = read())
      if (line->contains("event") && (*line)["event"] == name) return *line;
    ADD_FAILURE() << "hostctl ended without " << name;
    return Json();
  }

  int count(const std::string& name) const {
    int n = 0;
    for (const auto& e : events_) n += e["event"] == name ? 1 : 0;
    return n;
  }

  // Ends the input and waits for hostctl to leave; its exit code.
  int finish() {
    child_->close_stdin();
    while (read()) {
    }
    return child_->wait().code;
  }

 private:
  // One output line, however long (a raw answer travels as one base64 line of megabytes).
  std::optional<std::string> next_line() {
    while (true) {
      auto end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      char chunk[65536];
      ssize_t n = ::read(child_->stdout_fd(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  std::optional<Json> read() {
    auto line = next_line();
    if (!line) return std::nullopt;
    Json parsed = Json::parse(*line);
    if (parsed.contains("event")) events_.push_back(parsed);
    return parsed;
  }

  std::shared_ptr<ChildProcess> child_;
  std::string buffer_;
  std::vector<Json> events_;
};

}  // namespace testing

// Copies the fake downloader into the application data folder's "ytdlp", where it is preferred over the
// copy beside the executable, with the control record it obeys.
inline void install_fake_in(const std::filesystem::path& app_data, const Json& control) {
  namespace fs = std::filesystem;
  fs::path dir = app_data / "ytdlp";
  fs::create_directories(dir);
  fs::copy_file(fs::path(MIROLUNE_TEST_DATA) / "youtube" / "fake-yt-dlp", dir / "yt-dlp",
                fs::copy_options::overwrite_existing);
  fs::permissions(dir / "yt-dlp", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  testing::write_file(dir / "fake-control.json", control.dump());
}

// One record per run of the fake: {"args", "pid", "pgid", "children"}.
inline std::vector<Json> read_fake_log(const std::filesystem::path& fake_dir) {
  std::vector<Json> out;
  std::ifstream in(fake_dir / "fake-log.jsonl");
  for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
  return out;
}

// True while the process runs (a zombie that nobody has reaped yet counts as ended).
inline bool process_alive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

// True once the process has ended, waiting up to the limit: a killed process lets go of its files (so a pipe
// it held reaches its end) a moment before it leaves the process table.
inline bool process_ends(int pid, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (process_alive(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class YoutubeFixture : public ::testing::Test {
 protected:
  YoutubeFixture() : host_(HostFolders{dir_ / "appdata", dir_ / "tmp", dir_ / "exe"}, events_) {
    std::filesystem::create_directories(dir_ / "exe");
  }
  ~YoutubeFixture() override {
    youtube_import_cancel_for_teardown();
    host_.jobs().wait_idle(std::chrono::seconds(30));
  }

  void install_fake(const Json& control) { install_fake_in(dir_ / "appdata", control); }
  std::vector<Json> fake_log() { return read_fake_log(dir_ / "appdata" / "ytdlp"); }
  std::filesystem::path import_folder() const { return dir_.path() / "tmp" / "mirolune_yt"; }
  // The import folder as the host makes it: only this user may enter it.
  void make_import_folder() const {
    std::filesystem::create_directories(import_folder());
    std::filesystem::permissions(import_folder(), std::filesystem::perms::owner_all);
  }
  std::filesystem::path exe_dir() const { return dir_.path() / "exe"; }

  Result<Answer> start(const std::string& url, bool audio_only) {
    return testing::call(host_, "youtube_import_start", Json{{"url", url}, {"audioOnly", audio_only}});
  }

  Result<std::string> read_chunk(const std::string& path, std::uint64_t offset, std::uint32_t len) {
    auto r = testing::call(host_, "youtube_read_chunk", Json{{"path", path}, {"offset", offset}, {"len", len}});
    if (!r) return std::move(r).take_error();
    return std::string(r->raw.begin(), r->raw.end());
  }

  int final_events() const {
    int n = 0;
    for (const auto& e : events_.events())
      n += e.name == "youtube://done" || e.name == "youtube://error" || e.name == "youtube://cancelled";
    return n;
  }

  // The final event of the import numbered `nth` (0: the first) of this host, once it has been sent (the
  // test fails after 30 s).
  testing::RecordedEvent wait_final(int nth = 0) {
    for (int i = 0; i < 3000; ++i) {
      int seen = 0;
      for (const auto& e : events_.events())
        if ((e.name == "youtube://done" || e.name == "youtube://error" || e.name == "youtube://cancelled") &&
            seen++ == nth) {
          host_.jobs().wait_idle(std::chrono::seconds(10));
          return e;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no final event";
    return {};
  }

  void wait_for_event(const std::string& name) {
    for (int i = 0; i < 3000; ++i) {
      for (const auto& e : events_.events())
        if (e.name == name) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no " << name;
  }

  // The fake's log record once it has started (and, when hanging, started its own child).
  Json wait_fake_started() {
    for (int i = 0; i < 3000; ++i) {
      auto log = fake_log();
      if (!log.empty()) return log[0];
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the fake never started";
    return Json();
  }

  void youtube_import_cancel_for_teardown() {
    if (host_.youtube.running->load()) (void)testing::call(host_, "youtube_import_cancel", Json::object());
  }

  testing::TempDir dir_;
  testing::RecordingEvents events_;
  Host host_;
};

}  // namespace mirolune
