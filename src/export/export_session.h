// Managed state of the frame-streaming export and of the temporary upload file.
#pragma once

#include <memory>
#include <mutex>

namespace mirolune {

struct ExportProcess;  // the running frame-streaming export

struct ExportSession {
  std::mutex mutex;
  std::shared_ptr<ExportProcess> process;  // empty: no export running
};

struct TempFile;  // the temporary file being uploaded

struct TempFileState {
  std::mutex mutex;
  std::shared_ptr<TempFile> file;  // empty: no file open
};

}  // namespace mirolune
