// Files the user chose in the window's own file dialog (the page's file inputs) or dropped on the window from
// another program: the page may ask the shell to copy one of those itself rather than hand the file's bytes over. The
// page only describes the file it holds (name, size, modification time) and never names a path, so no other file can be
// reached this way.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/os_files.h"
#include "lib/result.h"
#include "shell/support/media_store.h"

namespace mirolune::shell {

// What the shell knows of the file at a path.
struct FileFacts {
  bool regular = false;  // a regular file itself: not a directory, a link or a device
  std::uint64_t size = 0;
  std::int64_t modified_ms = 0;  // as the engine's File reports it (see modified_ms)
};

// Facts of the file at a path, following no link; nothing when there is none (or it cannot be looked at).
using FileStat = std::function<std::optional<FileFacts>(const std::filesystem::path&)>;

FileFacts file_facts(const struct stat& info);
std::optional<FileFacts> stat_file(const std::filesystem::path& path);

// The page's description of a file it holds.
struct FileDescription {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t last_modified_ms = 0;
};

// The latest of the `chosen` paths (oldest first) named `file.name` that is a regular file of its size and
// modification time; nothing when none is.
std::optional<std::filesystem::path> match_chosen_file(std::span<const std::filesystem::path> chosen,
                                                       const FileDescription& file, const FileStat& stat);

// Copies the chosen file at `path`, which must still be the file `file` describes, into `store` as a finished copy
// of `content_type` (see MediaStore::make), the kernel moving the bytes; answers the copy's id. Fails when the file
// changed, went or was replaced before or while it was copied, or the copy could not be made (a full disk).
Result<std::string> copy_chosen_file(MediaStore& store, const std::filesystem::path& path, const FileDescription& file,
                                     std::string_view content_type);

// The last few dialogs' choices, the oldest first; keeping one more lets the oldest go.
template <typename T>
class RecentChoices {
 public:
  static constexpr std::size_t kKept = 8;

  // Keeps `choice`; answers the oldest one when it had to go.
  std::optional<T> keep(T choice) {
    kept_.push_back(std::move(choice));
    if (kept_.size() <= kKept) return std::nullopt;
    T oldest = std::move(kept_.front());
    kept_.pop_front();
    return oldest;
  }
  const std::deque<T>& all() const { return kept_; }
  // Forgets every choice, answering them.
  std::deque<T> take_all() { return std::exchange(kept_, {}); }

 private:
  std::deque<T> kept_;
};

// The files of a drag from another program dropped on the window. The engine gives the page none of a drop's files
// (a page could otherwise name any file in a drag of its own and read it), so the shell notes the paths such a drag
// offers, and once it is dropped answers them to the page's question, once. `Drag` names a drag while it lasts.
template <typename Drag>
class OutsideDrop {
 public:
  // The drag `drag`, which came from another program, offers `paths` (asked as often as the engine asks).
  void offered(Drag drag, std::vector<std::filesystem::path> paths) {
    if (drag != drag_) dropped_ = false;
    drag_ = drag;
    paths_ = std::move(paths);
  }
  // `drag` was dropped on the window. A drag from inside the program has no files to give, and leaves none of an
  // earlier drag behind.
  void dropped(Drag drag, bool from_outside) {
    if (!from_outside || drag != drag_) paths_.clear();
    drag_ = drag;
    dropped_ = true;
  }
  // The paths of the last drop, once; none when the last drag was not dropped, or was already answered.
  std::vector<std::filesystem::path> take() {
    if (!dropped_) return {};
    dropped_ = false;
    return std::exchange(paths_, {});
  }
  void forget() { *this = {}; }

 private:
  Drag drag_{};
  std::vector<std::filesystem::path> paths_;
  bool dropped_ = false;
};

}  // namespace mirolune::shell
