#include "lib/file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>

#include "lib/os_files.h"

namespace mirolune {

namespace fs = std::filesystem;

bool path_exists(const std::string& path) {
  // A NUL byte cannot be part of a path: the system would see only the text before it.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::error_code ec;
  (void)fs::status(path, ec);
  return !ec;
}

namespace {

bool is_accepted_extension(const std::string& path) {
  fs::path p(path);
  std::string name = p.filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;  // "name" or ".json": no extension
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::array<std::string_view, 5> kAccepted{"json", "ass", "lrc", "srt", "vtt"};
  return std::find(kAccepted.begin(), kAccepted.end(), std::string_view(ext)) != kAccepted.end();
}

}  // namespace

Result<void> write_text_file(const std::string& path, const std::string& contents) {
  if (!is_accepted_extension(path)) return fail("unsupported file extension: " + path);
  fs::path target(path);
  if (target.empty() || !target.has_filename() || target == target.root_path())
    return fail("path has no parent directory");
  fs::path parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    if (parent.native().find('\0') != std::string::npos || !fs::is_directory(parent, ec))
      return fail("parent directory does not exist: " + parent.string());
  }
  if (target.filename().native().find('\0') != std::string::npos) return fail(os_error_text(EINVAL));
  // A target that is a folder cannot be replaced by a file: report it as the system would.
  {
    std::error_code ec;
    if (fs::is_directory(target, ec)) return fail(os_error_text(EISDIR));
  }
  // A link is written through, as a plain write would: its target file is the one replaced.
  {
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
      fs::path resolved = fs::weakly_canonical(target, ec);
      if (!ec) target = resolved;
      parent = target.parent_path();
    }
  }
  // A file the user may not write stays as it is (the rename below would replace it regardless).
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) return fail(os_error_text(errno));

  // The temporary name does not grow with the target's name, so any name the folder accepts works.
  std::random_device rd;
  char tmp_name[32];
  std::snprintf(tmp_name, sizeof tmp_name, ".mirolune_tmp_%08x%08x", rd(), rd());
  fs::path tmp = parent.empty() ? fs::path(tmp_name) : parent / tmp_name;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail(os_error_text(errno));
  int err = write_all_bytes(fd, {reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()});
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (err != 0) return abandon_temporary(fd, tmp.c_str(), err);
  if (::close(fd) != 0) return abandon_temporary(-1, tmp.c_str(), errno);
  // Keep the permissions of a file that is being replaced.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) ::chmod(tmp.c_str(), st.st_mode & 07777);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return abandon_temporary(-1, tmp.c_str(), errno);
  return {};
}

}  // namespace mirolune
