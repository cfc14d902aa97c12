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

// The file a path names once every link on its last component is followed (a link's relative target is
// read against the link's folder). A missing target ends the walk there: a plain write would create it.
Result<fs::path> follow_links(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    fs::path next = fs::read_symlink(path, ec);
    if (ec) return fail(os_error_text(ec));
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return fail(os_error_text(ELOOP));
}

// Replaces the file's content through the file itself (no temporary name beside it).
Result<void> write_in_place(const fs::path& target, const std::string& contents) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(os_error_text(errno));
  int err = write_all_bytes(fd, {reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()});
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return fail(os_error_text(err));
  return {};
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
  // A link is written through, as a plain write would: its target file is the one replaced, also when it
  // does not exist yet (a dangling link).
  if (auto resolved = follow_links(target); !resolved) {
    return std::move(resolved).take_error();
  } else {
    target = std::move(*resolved);
    parent = target.parent_path();
  }
  // A file the user may not write stays as it is (the rename below would replace it regardless).
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) return fail(os_error_text(errno));

  // The temporary name does not grow with the target's name, so any name the folder accepts works.
  std::random_device rd;
  char tmp_name[32];
  std::snprintf(tmp_name, sizeof tmp_name, ".mirolune_tmp_%08x%08x", rd(), rd());
  fs::path tmp = parent.empty() ? fs::path(tmp_name) : parent / tmp_name;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // A folder the user may not add names to can still hold a file the user may write: write that in place.
  if (fd < 0 && (errno == EACCES || errno == EPERM)) return write_in_place(target, contents);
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
