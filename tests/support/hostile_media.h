// Files that pass for a song or a video but name another file of the user's for the encoder to read (a media
// playlist, a concat script), and a watch that tells whether anything opened that other file.
#pragma once

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mirolune::testing {

// Tells whether a file has been opened, by anyone, since the watch began (inotify sees every open as it
// happens, so a child that has ended has left its opens in the queue).
class OpenWatch {
 public:
  explicit OpenWatch(const std::filesystem::path& file) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << "inotify: " << std::strerror(errno);
    if (fd_ >= 0) EXPECT_GE(::inotify_add_watch(fd_, file.c_str(), IN_OPEN), 0) << file;
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // Whether an open happened since the last call.
  bool opened() {
    alignas(inotify_event) char buffer[4096];
    bool seen = false;
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        seen = seen || (event->mask & IN_OPEN) != 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    return seen;
  }

 private:
  int fd_;
};

// A file that names `secret` for the encoder to read in its stead, and where it lies.
struct HostileFile {
  const char* what;
  std::filesystem::path path;
  const char* format;  // the encoder's name for what the file is
};

// Under `root`: a one-second tone as "secret.mp3" (made by `ffmpeg`), and files named `name` that lead to it
// from a folder three levels down, as from the program's temporary folder to the user's home: a media playlist
// with a relative entry, one with an absolute "file://" entry, and a concat script beside the secret.
inline std::vector<HostileFile> make_hostile_files(const std::filesystem::path& ffmpeg,
                                                   const std::filesystem::path& root, const std::string& name,
                                                   std::filesystem::path& secret) {
  namespace fs = std::filesystem;
  secret = root / "secret.mp3";
  std::string command = ffmpeg.string() + " -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=1 '" +
                        secret.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  auto playlist = [](const std::string& entry) {
    return "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + entry + "\n#EXT-X-ENDLIST\n";
  };
  const std::vector<std::pair<HostileFile, std::string>> files = {
      {{"a playlist with a relative entry", root / "relative" / "b" / "c" / name, "hls"},
       playlist("../../../secret.mp3")},
      {{"a playlist with an absolute entry", root / "absolute" / "b" / "c" / name, "hls"},
       playlist("file://" + secret.string())},
      {{"a concat script", root / name, "concat"}, "ffconcat version 1.0\nfile secret.mp3\n"},
  };
  std::vector<HostileFile> out;
  for (const auto& [file, text] : files) {
    fs::create_directories(file.path.parent_path());
    std::ofstream(file.path, std::ios::binary) << text;
    out.push_back(file);
  }
  return out;
}

}  // namespace mirolune::testing
