// Helpers shared by the host tests: a temporary folder, an event recorder, and a hostctl session.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/dispatcher.h"
#include "lib/host.h"
#include "platform/child_process.h"

namespace mirolune::testing {

// A fresh folder under the system temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct RecordedEvent {
  std::string name;
  std::optional<Json> payload;
  PageId page = 0;
};

class RecordingEvents final : public EventSink {
 public:
  void emit(PageId page, const std::string& name, std::optional<Json> payload) override;
  std::vector<RecordedEvent> events() const;

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

// Runs one request synchronously through invoke_handler, as sent by `page`; a name the table lacks gives the
// shell's text.
Result<Answer> call(Host& host, const std::string& name, RequestBody body, PageId page = 0);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& contents);

struct ProgramRun {
  std::string out;  // the whole standard output
  ExitStatus status;
};
// Runs a program to its end, its error output inherited; `input` is written to its standard input, which is
// then closed (an empty input gives it a null standard input).
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::string& input = {});

// Folder permissions only bind an ordinary user. When the tests run as root, the body runs in a forked child
// that has given root up for the "nobody" account; otherwise it runs as is. The body answers what went
// wrong (empty when all went well), since a child's failed expectations never reach the test.
uid_t ordinary_uid();
// Makes the folder and everything in it the ordinary user's (nothing to do when the tests run as one).
void hand_to_ordinary_user(const std::filesystem::path& path);
std::string as_ordinary_user(const std::function<std::string()>& body);

// Runs mirolune-hostctl with the given input lines and options; returns its output lines parsed.
std::vector<Json> run_hostctl(const std::vector<Json>& input, const std::vector<std::string>& options);

}  // namespace mirolune::testing
