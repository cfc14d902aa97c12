// Copies of the page's media files in the program's temporary folder, which the media server streams to the
// window's media elements. The page hands a file over in chunks (open, write..., close) and releases it when
// its track goes; everything is released when the page is gone and at exit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace mirolune::shell {

// One finished copy. Its file stays open (and locked against the start-up clean-up of another run) until the
// last reader lets go of it, so a release while a response is being sent does not cut that response short.
class MediaCopy {
 public:
  MediaCopy(int fd, std::uint64_t size, std::string content_type);
  ~MediaCopy();
  MediaCopy(const MediaCopy&) = delete;
  MediaCopy& operator=(const MediaCopy&) = delete;

  std::uint64_t size() const { return size_; }
  const std::string& content_type() const { return content_type_; }
  // Reads up to `out.size()` bytes at `offset`; the count read, 0 at the end, or the system's error.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  int fd_;
  std::uint64_t size_;
  std::string content_type_;
};

class MediaStore {
 public:
  // Copies start with this in the temporary folder; the start-up clean-up removes no other file.
  static constexpr std::string_view kFilePrefix = "mirolune_media_";

  // `folder` answers the temporary folder (made 0700 on demand), or why there is none.
  explicit MediaStore(std::function<Result<std::filesystem::path>()> folder);
  ~MediaStore();
  MediaStore(const MediaStore&) = delete;
  MediaStore& operator=(const MediaStore&) = delete;

  // Starts a copy of a file of the given content type; an unfinished earlier copy is deleted.
  Result<void> open(std::string_view content_type);
  // The id of the unfinished copy, or empty.
  std::string pending_id() const;
  // Appends the next chunk to the unfinished copy `id` (a chunk meant for a copy that was dropped meanwhile
  // never reaches a later one); a failed write deletes the copy. The disk is written without holding up
  // lookups, releases or the dropping of this copy.
  Result<void> write(std::string_view id, std::span<const std::uint8_t> chunk);
  // Finishes the copy and answers its id.
  Result<std::string> close();
  // Deletes the unfinished copy, if any (the page gave its hand-over up).
  void abandon();
  // Deletes the copy with that id; false when there is none.
  bool release(std::string_view id);
  // Deletes every copy and the unfinished one (the page is gone, or the program ends).
  void release_all();
  // The finished copy with that id, or null.
  std::shared_ptr<const MediaCopy> find(std::string_view id) const;
  // The file of the finished copy with that id, or nothing.
  std::optional<std::filesystem::path> path_of(std::string_view id) const;
  // Makes a finished copy of what `fill` writes into the file it is given (apart from the unfinished copy, so a
  // hand-over may go on meanwhile), named with `suffix` after its id (a decoded sound: ".wav"), and answers its id.
  // Nothing is kept when `fill` fails, or when every copy was released while it ran (the page that asked is gone): then
  // it fails with "the page was closed".
  Result<std::string> make(std::string_view content_type, std::string_view suffix,
                           const std::function<Result<void>(int fd)>& fill);

  // Deletes the copies that no running program holds (left by a run that crashed or was killed).
  static void remove_leftovers(const std::filesystem::path& folder);

 private:
  struct Pending;
  struct Finished {
    std::shared_ptr<const MediaCopy> copy;
    std::filesystem::path path;
  };
  // Takes the unfinished copy out (its file is then deleted by the caller, outside the lock).
  std::shared_ptr<Pending> take_pending();

  std::function<Result<std::filesystem::path>()> folder_;
  // Guards pending_, copies_ and releases_ only (the server thread looks copies up): no file is read, written,
  // created or deleted while it is held.
  mutable std::mutex mutex_;
  std::shared_ptr<Pending> pending_;
  std::map<std::string, Finished, std::less<>> copies_;
  std::uint64_t releases_ = 0;  // how many times every copy was released
};

// `bytes` random bytes in hex, from the system's random source: copy ids and the server's token.
std::string random_hex(std::size_t bytes);

// The content type a copy is served with: the page's type when it is a plain "type/subtype", else
// "application/octet-stream" (the engine then finds the format from the bytes).
std::string media_content_type(std::string_view page_type);

}  // namespace mirolune::shell
