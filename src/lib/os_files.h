// Small file helpers shared by the commands: the system's error texts, whole writes, folders.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "lib/result.h"

namespace mirolune {

// The system's description of a failed operation: "No such file or directory (os error 2)".
inline std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

inline std::string os_error_text(const std::error_code& ec) {
  return ec.category() == std::system_category() || ec.category() == std::generic_category() ? os_error_text(ec.value())
                                                                                             : ec.message();
}

// The modification time of `info` in milliseconds since 1970 as the window's engine gives it in File.lastModified:
// whole seconds (a file changed at 10.987 s reads 10000).
inline std::int64_t modified_ms(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000;
}

// Writes every byte to fd; 0 on success, else the errno of the failed write.
inline int write_all_bytes(int fd, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Gives up a temporary file after failure `err`: closes `fd` (unless it is -1), removes the file and
// returns the failure with the system's text.
inline Error abandon_temporary(int fd, const char* tmp, int err) {
  if (fd >= 0) ::close(fd);
  ::unlink(tmp);
  return fail(os_error_text(err));
}

// The folder, created with its parents when missing.
inline Result<std::filesystem::path> ensure_folder(std::filesystem::path folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(os_error_text(ec));
  return folder;
}

}  // namespace mirolune
