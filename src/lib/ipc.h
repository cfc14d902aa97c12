// What crosses the bridge between the page and the host: requests, answers and events.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "lib/json.h"
#include "lib/result.h"

namespace mirolune {

// The body of a command request: a JSON object (one key per argument) or raw bytes.
using RequestBody = std::variant<Json, Bytes>;

struct Request {
  std::string name;
  RequestBody body;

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
  // payload is nullopt for an event without a payload (the page receives null).
  virtual void emit(const std::string& name, std::optional<Json> payload) = 0;
};

}  // namespace mirolune
