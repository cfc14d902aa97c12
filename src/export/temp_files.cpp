#include "export/temp_files.h"

#include <unistd.h>

#include "export/encoder_util.h"
#include "lib/host.h"

namespace mirolune {

TempFile::~TempFile() {
  if (fd >= 0) ::close(fd);
}

namespace {

bool is_allowed_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// Cancelling every job (the page is gone, the window closed) deletes an upload left open: nobody will finish
// it, and a half-written input must not pass for a whole one.
void install_cancel_hook(Host& host) {
  TempFileState& state = host.temp_file;
  if (state.cancel_hook_installed) return;
  state.cancel_hook_installed = true;
  host.on_cancel_jobs([&state] {
    std::shared_ptr<TempFile> file;
    {
      std::lock_guard lock(state.mutex);
      file = std::move(state.file);
    }
    if (file) remove_quietly(file->on_disk);
  });
}

}  // namespace

Result<void> export_temp_open(Host& host, const std::string& name) {
  for (char c : name)
    if (!is_allowed_name_char(c)) return fail("invalid temp file name");
  auto temp = host.temp_dir();
  if (!temp) return std::move(temp).take_error();
  auto path = *temp / ("mirolune_" + name);
  auto fd = create_private_file(path);
  if (!fd) return std::move(fd).take_error();
  auto file = std::make_shared<TempFile>();
  file->fd = *fd;
  file->path = utf8_lossy(path.string());
  file->on_disk = path;
  std::shared_ptr<TempFile> previous;  // closed after the lock is released; its bytes stay on disk
  std::lock_guard lock(host.temp_file.mutex);
  previous = std::move(host.temp_file.file);
  host.temp_file.file = std::move(file);
  install_cancel_hook(host);
  return {};
}

Result<void> export_temp_chunk(TempFileState& state, const Bytes& chunk) {
  std::lock_guard lock(state.mutex);
  if (!state.file) return fail("no temp file open");
  return write_all(state.file->fd, chunk.data(), chunk.size());
}

Result<std::string> export_temp_close(TempFileState& state) {
  std::shared_ptr<TempFile> file;
  {
    std::lock_guard lock(state.mutex);
    file = std::move(state.file);
  }
  if (!file) return fail("no temp file open");
  return file->path;
}

}  // namespace mirolune
