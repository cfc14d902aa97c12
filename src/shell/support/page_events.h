// Host events on their way to the window's page, which a new document may replace at any time.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "lib/ipc.h"

namespace mirolune::shell {

// Each event is for the page whose request started its job, and is handed over on the main loop only while
// that page is shown. A job that outlived its page (its child or worker ended after the bounded wait of the
// page's cancel), or an event still queued when a new document came, never reaches the next page: that page's
// callback ids start over, so the event would be taken as the answer to its own export or import.
class PageEvents final : public EventSink {
 public:
  // Runs work on the main loop, in the order posted (callable from any thread).
  using Post = std::function<void(std::function<void()>)>;
  // The page shown now (main loop only).
  using Shown = std::function<PageId()>;
  // Hands an event to the page shown now (main loop only).
  using Deliver = std::function<void(const std::string& name, const std::optional<Json>& payload)>;

  PageEvents(Post post, Shown shown, Deliver deliver)
      : post_(std::move(post)), shown_(std::move(shown)), deliver_(std::move(deliver)) {}

  void emit(PageId page, const std::string& name, std::optional<Json> payload) override;

 private:
  Post post_;
  Shown shown_;
  Deliver deliver_;
};

}  // namespace mirolune::shell
