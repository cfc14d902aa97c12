/*
 * Finds a command's row by name, runs it with exceptions turned into rejections, and hands the
 * result to the responder. Sync commands answer before invoke_handler() returns; async ones answer
 * from a task given to the host.
 */
#include "lib/dispatcher.h"

#include <algorithm>
#include <memory>

namespace mirolune {

const CommandRow* find_command(std::string_view name) {
  // Worked out once, on the first call. An empty table would leave the minimum at SIZE_MAX,
  // refusing every name.
  static const auto [min_len, max_len] = [] {
    std::size_t lo = SIZE_MAX, hi = 0;
    for (const auto& row : command_table()) {
      lo = std::min(lo, row.name.size());
      hi = std::max(hi, row.name.size());
    }
    return std::pair{lo, hi};
  }();
  if (name.size() < min_len || name.size() > max_len) return nullptr;
  for (const auto& row : command_table())
    if (row.name.size() == name.size() && row.name == name) return &row;
  return nullptr;
}

std::string not_found_text(std::string_view name) {
  std::string out = "Command ";
  out.append(name).append(" not found");
  return out;
}

namespace {

// Runs one command; an exception (memory exhausted, a library's own failure) becomes its rejection, so none
// unwinds into the caller's frames (the GUI toolkit's, in the window).
Result<Answer> run_guarded(const CommandRow& row, Host& host, const Request& req) {
  try {
    return row.run(host, req);
  } catch (const std::exception& e) {
    return fail(std::string(row.name) + " failed: " + e.what());
  } catch (...) {
    return fail(std::string(row.name) + " failed");
  }
}

}  // namespace

bool invoke_handler(Host& host, Request req, Responder respond) {
  const CommandRow* row = find_command(req.name);
  if (row == nullptr) return false;
  if (row->mode == CommandMode::sync) {
    respond(run_guarded(*row, host, req));
    return true;
  }
  // Shared ownership keeps both alive until the task ends and leaves the responder usable below if
  // the task cannot start. `host` is captured by reference, so it must outlive the task.
  auto shared = std::make_shared<Request>(std::move(req));
  auto shared_respond = std::make_shared<Responder>(std::move(respond));
  auto started =
      host.run_async([&host, row, shared, shared_respond] { (*shared_respond)(run_guarded(*row, host, *shared)); });
  if (!started) (*shared_respond)(std::move(started).take_error());
  return true;
}

}  // namespace mirolune
