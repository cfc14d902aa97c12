// Managed state of the frame-streaming export and of the temporary upload file.
#pragma once

#include <memory>
#include <mutex>

namespace mirolune {

struct ExportProcess;  // the running frame-streaming export (export/frame_export.h)

struct ExportSession {
  std::mutex mutex;
  std::shared_ptr<ExportProcess> process;  // empty: no export running
  bool cancel_hook_installed = false;      // the hook of Host::cancel_jobs() is installed
};

struct TempFile;  // the temporary file being uploaded (export/temp_files.h)

struct TempFileState {
  std::mutex mutex;
  std::shared_ptr<TempFile> file;      // empty: no file open
  bool cancel_hook_installed = false;  // the hook of Host::cancel_jobs() is installed
};

}  // namespace mirolune
