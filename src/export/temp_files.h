// Temporary upload files: the page moves large inputs into the temporary folder in slices.
#pragma once

#include <filesystem>
#include <string>

#include "export/export_session.h"
#include "lib/json.h"
#include "lib/result.h"

namespace mirolune {

class Host;

struct TempFile {
  int fd = -1;
  std::string path;  // as answered to the page
  std::filesystem::path on_disk;
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();
};

// Opens temp / ("mirolune_" + name) for writing; the name may hold ASCII letters, digits, "." and "_" only.
Result<void> export_temp_open(Host& host, const std::string& name);
Result<void> export_temp_chunk(TempFileState& state, const Bytes& chunk);
Result<std::string> export_temp_close(TempFileState& state);

}  // namespace mirolune
