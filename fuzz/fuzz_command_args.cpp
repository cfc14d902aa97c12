// Requests as the page sends them, through the command table: the name lookup and each command's argument
// decoding. The input's first line is the command name; a rest starting with "R" is a raw body, anything
// else is read as the JSON body. Commands that write or delete paths named by the request, or start the
// encoder or the downloader, are looked up but not run (their arguments go through the same readers).
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "lib/dispatcher.h"
#include "lib/host.h"

namespace {

using namespace std::string_view_literals;

class DiscardEvents final : public mirolune::EventSink {
 public:
  void emit(mirolune::PageId, const std::string&, std::optional<mirolune::Json>) override {}
};

constexpr std::array kNotRun = {"write_text_file"sv,     "import_custom_font"sv,  "youtube_import_start"sv,
                                "youtube_get_version"sv, "youtube_self_update"sv, "export_start"sv,
                                "sprite_export_run"sv};

mirolune::Host& host() {
  static DiscardEvents events;
  static std::unique_ptr<mirolune::Host> instance = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirolune-fuzz-XXXXXX").string();
    std::filesystem::path root = mkdtemp(pattern.data());
    for (const char* sub : {"data", "temp", "exe"}) std::filesystem::create_directories(root / sub);
    // An empty program folder: no encoder or downloader can be started from here.
    return std::make_unique<mirolune::Host>(mirolune::HostFolders{root / "data", root / "temp", root / "exe"}, events);
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = mirolune::fuzz::as_text(data, size);
  auto cut = text.find('\n');
  std::string name(text.substr(0, cut));
  std::string_view rest = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);

  const auto* row = mirolune::find_command(name);
  if (!row) return 0;
  for (auto skipped : kNotRun)
    if (row->name == skipped) return 0;

  mirolune::Request req{name, mirolune::Json::object()};
  if (!rest.empty() && rest.front() == 'R') {
    req.body = mirolune::Bytes(rest.begin() + 1, rest.end());
  } else {
    auto body = mirolune::Json::parse(rest, nullptr, false);
    if (!body.is_discarded()) req.body = std::move(body);
  }
  bool answered = false;
  bool known =
      mirolune::invoke_handler(host(), std::move(req), [&](mirolune::Result<mirolune::Answer>) { answered = true; });
  // Every command run here is synchronous: it has answered exactly once by the time the call returns.
  if (!known || !answered) __builtin_trap();
  return 0;
}
