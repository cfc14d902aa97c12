/*
 * Finds an embedded page file by its exact path, unpacks its Brotli bytes in memory and pairs them
 * with a content type taken from the extension. Each call scans the list and decompresses again,
 * since nothing is cached here. An unlisted path gives an empty optional and damaged data gives an
 * error, so a caller can tell the two apart.
 */
#include "shell/support/page_server.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace mirolune::shell {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},
      {".mp4", "video/mp4"},
      {".webm", "video/webm"},
  }};
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/v1.2/app" has its dot at 3 and its slash at
  // 5, so it has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  // The table is in lower case, so "/A.PNG" is looked up as ".png".
  std::string ext(path.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [suffix, type] : kTypes)
    if (suffix == ext) return type;
  return "application/octet-stream";
}

namespace {

Result<Bytes> decompress(const config::EmbeddedFile& file) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return fail("out of memory");
  Bytes out;
  std::size_t avail_in = file.size;
  const std::uint8_t* next_in = file.data;
  // This starting value lets the loop run once; a full chunk brings it back, and any other result
  // ends the loop.
  BrotliDecoderResult rc = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  std::array<std::uint8_t, 64 * 1024> chunk{};
  while (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t avail_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    rc = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), chunk.data(), next_out);
  }
  BrotliDecoderDestroyInstance(state);
  // The whole input is given up front, so a decoder asking for more means a truncated stream, and
  // bytes left after success mean trailing data.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0)
    return fail("embedded page file " + std::string(file.path) + " is damaged");
  return out;
}

}  // namespace

Result<std::optional<PageFile>> serve_page_file(std::span<const config::EmbeddedFile> files, std::string_view path) {
  for (const auto& file : files) {
    if (file.path != path) continue;
    auto body = decompress(file);
    if (!body) return std::move(body).take_error();
    return std::optional<PageFile>(PageFile{std::string(content_type_for(path)), std::move(*body)});
  }
  return std::optional<PageFile>();
}

}  // namespace mirolune::shell
