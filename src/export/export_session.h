// Managed state of the frame-streaming export and of the temporary upload file.
#pragma once

#include <memory>
#include <mutex>

namespace mirolune {

struct ExportProcess;  // the running frame-streaming export (export/frame_export.h)

struct ExportSession {
  std::mutex mutex;
  std::shared_ptr<ExportProcess> process;  // empty: no export running
  bool stops_at_shutdown = false;          // the shut-down hook that cancels a running export is installed
};

struct TempFile;  // the temporary file being uploaded (export/temp_files.h)

struct TempFileState {
  std::mutex mutex;
  std::shared_ptr<TempFile> file;  // empty: no file open
};

}  // namespace mirolune
