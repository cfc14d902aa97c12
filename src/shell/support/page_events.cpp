/*
 * Posts each event to the main loop and compares pages there, just before delivery.
 */
#include "shell/support/page_events.h"

namespace mirolune::shell {

void PageEvents::emit(PageId page, const std::string& name, std::optional<Json> payload) {
  post_([this, page, name, payload = std::move(payload)] {
    if (page == shown_()) deliver_(name, payload);
  });
}

}  // namespace mirolune::shell
