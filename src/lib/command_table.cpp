// The program's command table: one row per command, with its argument decoding and answer.
// Each area adds its rows under its own marker.
#include <array>

#include "lib/args.h"
#include "lib/dispatcher.h"
#include "lib/file_commands.h"

namespace mirolune {

namespace {

Result<Answer> answer_null(Result<void> r) {
  if (!r) return std::move(r).take_error();
  return Answer::null();
}

constexpr std::array kRows = {
    // -- generic file commands
    CommandRow{"path_exists", CommandMode::sync,
               [](Host&, const Request& req) -> Result<Answer> {
                 auto path = args::text(req, "path_exists", "path");
                 if (!path) return std::move(path).take_error();
                 return Answer::value(path_exists(*path));
               }},
    CommandRow{"write_text_file", CommandMode::sync,
               [](Host&, const Request& req) -> Result<Answer> {
                 auto path = args::text(req, "write_text_file", "path");
                 if (!path) return std::move(path).take_error();
                 auto contents = args::text(req, "write_text_file", "contents");
                 if (!contents) return std::move(contents).take_error();
                 return answer_null(write_text_file(*path, *contents));
               }},
    // -- custom fonts
    // -- youtube
    // -- frame-streaming export and temporary files
    // -- sprite export
};

}  // namespace

std::span<const CommandRow> command_table() { return kRows; }

}  // namespace mirolune
