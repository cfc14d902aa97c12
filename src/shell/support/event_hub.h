// The host side of page subscriptions: event listeners, streamed channels, and the scripts that deliver
// to the page's callback registry (window.__MIROLUNE_IPC__.runCallback).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.h"
#include "lib/result.h"

namespace mirolune::shell {

class EventHub {
 public:
  // Registers the page callback `handler` for `event`; answers the listener id.
  Result<std::uint32_t> listen(const std::string& event, std::uint32_t handler);
  // Removing an unknown listener is not an error.
  void unlisten(std::string_view event, std::uint32_t id);
  // The script that hands {event, id, payload} to every listener of `event`; nullopt when none listens.
  std::optional<std::string> delivery_script(std::string_view event, const std::optional<Json>& payload) const;
  // A new document has no listeners.
  void clear() { listeners_.clear(); }

 private:
  struct Listener {
    std::string event;
    std::uint32_t id;
    std::uint32_t handler;
  };
  std::vector<Listener> listeners_;
  std::uint32_t next_id_ = 1;
};

// Event names may hold only letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name);

// The callback id of a channel reference "__CHANNEL__:" + id sent inside JSON arguments.
std::optional<std::uint32_t> parse_channel_reference(const Json& value);

// A channel's messages carry their index from 0; the end marker carries the index after the last message.
std::string channel_message_script(std::uint32_t channel, std::uint32_t index, const Json& message);
std::string channel_end_script(std::uint32_t channel, std::uint32_t index);

}  // namespace mirolune::shell
