// What crosses the bridge between the page and the host: requests, answers and events.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "lib/json.h"
#include "lib/result.h"

namespace mirolune {

// The body of a command request: a JSON object (one key per argument) or raw bytes.
using RequestBody = std::variant<Json, Bytes>;

// The page a request came from, as its host counts the pages it has shown (a host whose one page lasts as long
// as it does leaves 0). A job's events are bound to the page whose request started it.
using PageId = std::uint64_t;

struct Request {
  std::string name;
  RequestBody body;
  PageId page = 0;

  bool is_raw() const { return std::holds_alternative<Bytes>(body); }
  const Bytes& raw() const { return std::get<Bytes>(body); }
  const Json& json() const { return std::get<Json>(body); }
};

// A successful answer: a JSON value (null included) or raw bytes (an empty raw answer is valid).
struct Answer {
  bool is_raw = false;
  Json json;  // null unless set
  Bytes raw;

  static Answer null() { return Answer{}; }
  static Answer value(Json v) {
    Answer a;
    a.json = std::move(v);
    return a;
  }
  static Answer bytes(Bytes b) {
    Answer a;
    a.is_raw = true;
    a.raw = std::move(b);
    return a;
  }
};

// Called exactly once with the answer or the rejection text.
using Responder = std::function<void(Result<Answer>)>;

// Host-to-page events. Implementations must keep emission order and may be called from any thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // An event for `page`: delivered only while that page is shown, never to one that replaced it. payload is
  // nullopt for an event without a payload (the page receives null).
  virtual void emit(PageId page, const std::string& name, std::optional<Json> payload) = 0;
};

// The events of one job, bound to the page that started it.
class JobEvents {
 public:
  JobEvents(EventSink& sink, PageId page) : sink_(&sink), page_(page) {}
  void emit(const std::string& name, std::optional<Json> payload) const {
    sink_->emit(page_, name, std::move(payload));
  }

 private:
  EventSink* sink_;
  PageId page_;
};

}  // namespace mirolune
