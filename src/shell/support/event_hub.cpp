/*
 * Keeps the page's event listeners and builds the scripts that call back into the page. A listener
 * pairs a page callback with an id given out here, and a delivery script names both for each
 * listener of one event. Channels keep no state here: the caller supplies the callback id and the
 * running index. Nothing in this code runs a script; it is returned as text.
 */
#include "shell/support/event_hub.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace mirolune::shell {

namespace {

// Compact output; bytes that are not valid UTF-8 become the replacement character, where the
// default handler would throw.
std::string to_script_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  // The parameter is an unsigned char because isalnum is undefined for negative values, which
  // bytes above 127 can be in a plain char.
  return std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_'; });
}

Result<std::uint32_t> EventHub::listen(const std::string& event, std::uint32_t handler) {
  if (!is_valid_event_name(event))
    return fail("invalid event name `" + event + "`: only letters, digits, `-`, `/`, `:` and `_` are allowed");
  // Clearing the listeners leaves the counter alone, so an id from the previous document does not
  // soon name a listener of the new one.
  std::uint32_t id = next_id_++;
  listeners_.push_back(Listener{event, id, handler});
  return id;
}

void EventHub::unlisten(std::string_view event, std::uint32_t id) {
  // Both must match: a right id given with another event's name removes nothing.
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

std::optional<std::string> EventHub::delivery_script(std::string_view event, const std::optional<Json>& payload) const {
  Json targets = Json::array();
  for (const auto& l : listeners_)
    if (l.event == event) targets.push_back(Json::array({l.handler, l.id}));
  if (targets.empty()) return std::nullopt;
  // The function wrapper keeps the constants local; declared at the top level, they would clash
  // when the next script runs in the same page. With handler 7 and id 1 the loop runs over
  // [[7,1]].
  std::string script = "(() => { const ipc = window.__MIROLUNE_IPC__; const name = ";
  script += to_script_json(Json(std::string(event)));
  script += "; const payload = ";
  script += payload ? to_script_json(*payload) : "null";
  script += "; for (const [handler, id] of ";
  script += to_script_json(targets);
  script += ") ipc.runCallback(handler, { event: name, id, payload }); })()";
  return script;
}

std::optional<std::uint32_t> parse_channel_reference(const Json& value) {
  constexpr std::string_view prefix = "__CHANNEL__:";
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (!std::string_view(text).starts_with(prefix)) return std::nullopt;
  std::uint32_t id = 0;
  const char* first = text.data() + prefix.size();
  const char* last = text.data() + text.size();
  // `__CHANNEL__:42` gives 42. A minus sign, trailing text or a number above 32 bits is refused.
  auto [end, ec] = std::from_chars(first, last, id);
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return id;
}

std::string channel_message_script(std::uint32_t channel, std::uint32_t index, const Json& message) {
  return "window.__MIROLUNE_IPC__.runCallback(" + std::to_string(channel) + ", " +
         to_script_json(Json{{"index", index}, {"message", message}}) + ")";
}

std::string channel_end_script(std::uint32_t channel, std::uint32_t index) {
  // After messages 0, 1 and 2 the caller passes 3 here, which lets the page tell whether a message
  // is still outstanding.
  return "window.__MIROLUNE_IPC__.runCallback(" + std::to_string(channel) + ", " +
         to_script_json(Json{{"index", index}, {"end", true}}) + ")";
}

}  // namespace mirolune::shell
