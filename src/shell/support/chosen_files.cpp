/*
 * Finds which chosen path fits the page's description of a file, and copies that file into the
 * media store. Matching goes by name, size and modification time, since the page gives no path.
 * The copy opens the path once and works on that descriptor, comparing its facts with the
 * description before and after the bytes move. In between, the bytes go by the fastest road the
 * kernel accepts, stepping down to a slower one when a call is refused.
 */
#include "shell/support/chosen_files.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ranges>
#include <system_error>

#include "lib/os_files.h"

namespace mirolune::shell {

namespace {

std::string copy_error(int error) { return "failed to copy the media file: " + std::generic_category().message(error); }

const char* const kChanged = "the chosen file changed while it was copied";

// Moves `size` bytes from `from` to `to`, each at its own position: copy_file_range where the file systems allow it,
// else sendfile, else reads and writes.
Result<void> copy_bytes(int from, int to, std::uint64_t size) {
  enum class Road { range, send, plain } road = Road::range;
  std::array<std::uint8_t, 1 << 16> buffer{};
  std::uint64_t done = 0;
  while (done < size) {
    // One call asks for at most 1 GiB and may move less, so `done` grows by what was really moved.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, 1 << 30));
    ssize_t n = 0;
    if (road == Road::range) {
      // Null offsets make the kernel use and advance both descriptors' own positions, so after a
      // change of road the next one carries on where this one stopped.
      n = ::copy_file_range(from, nullptr, to, nullptr, want, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        road = Road::send;
        continue;
      }
    } else if (road == Road::send) {
      n = ::sendfile(to, from, nullptr, want);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        road = Road::plain;
        continue;
      }
    } else {
      n = ::read(from, buffer.data(), std::min(want, buffer.size()));
      // The write is skipped when the read gave nothing, which leaves the read's errno intact for
      // the checks below.
      int error = n > 0 ? write_all_bytes(to, std::span(buffer.data(), static_cast<std::size_t>(n))) : 0;
      if (error != 0) return fail(copy_error(error));
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(copy_error(errno));
    if (n == 0) return fail(kChanged);  // it ended early
    done += static_cast<std::uint64_t>(n);
  }
  return {};
}

// Looks at the open descriptor rather than the path, so the answer concerns the very file being
// read, even if the path now leads elsewhere.
bool describes(const FileDescription& file, int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  FileFacts facts = file_facts(info);
  return facts.regular && facts.size == file.size && facts.modified_ms == file.last_modified_ms;
}

}  // namespace

FileFacts file_facts(const struct stat& info) {
  return FileFacts{S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size), modified_ms(info)};
}

std::optional<FileFacts> stat_file(const std::filesystem::path& path) {
  struct stat info {};
  // lstat reports a link as itself, so a link comes out as not regular and cannot match.
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return file_facts(info);
}

std::optional<std::filesystem::path> match_chosen_file(std::span<const std::filesystem::path> chosen,
                                                       const FileDescription& file, const FileStat& stat) {
  // The filename of a path ending in a slash is empty too, so an empty name could otherwise equal
  // it.
  if (file.name.empty()) return std::nullopt;
  // Newest first: when two folders gave a file of the same name, the later choice wins if its
  // facts fit, else the search goes on to the older one.
  for (const auto& path : std::views::reverse(chosen)) {
    if (path.filename() != file.name) continue;
    auto facts = stat(path);
    if (facts && facts->regular && facts->size == file.size && facts->modified_ms == file.last_modified_ms) return path;
  }
  return std::nullopt;
}

Result<std::string> copy_chosen_file(MediaStore& store, const std::filesystem::path& path, const FileDescription& file,
                                     std::string_view content_type) {
  // Not through a link, and without waiting on a pipe put where the file was.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(errno == ENOENT ? std::string("the chosen file is gone") : copy_error(errno));
  auto copied = store.make(content_type, "", [&](int out) -> Result<void> {
    if (!describes(file, fd)) return fail(kChanged);
    if (auto moved = copy_bytes(fd, out, file.size); !moved) return moved;
    // Exactly `file.size` bytes were moved, so a file that grew meanwhile would pass the copy
    // loop; its new size shows here.
    if (!describes(file, fd)) return fail(kChanged);
    return {};
  });
  ::close(fd);
  return copied;
}

}  // namespace mirolune::shell
