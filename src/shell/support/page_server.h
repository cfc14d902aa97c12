// Serving the embedded page files: lookup by path, Brotli decompression and content types.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "lib/json.h"
#include "lib/result.h"

namespace mirolune::shell {

struct PageFile {
  std::string content_type;
  Bytes body;
};

// The content type of a page file by its extension; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

// The decompressed file at `path` ("/app.html"), nullopt when no such file is embedded.
// A file whose stored bytes do not decompress is an error.
Result<std::optional<PageFile>> serve_page_file(std::span<const config::EmbeddedFile> files, std::string_view path);

}  // namespace mirolune::shell
