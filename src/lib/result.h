// A value or an English error text; the host's errors never cross the core's edge as exceptions.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace mirolune {

// A type of its own, so that Result<std::string> can tell a failure text from a value.
struct Error {
  std::string text;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  // Both constructors are implicit, so a function can return a plain value or fail(...) directly.
  // The index fixes the alternative that ok() reads: 0 is success, 1 failure.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Check ok() first: std::get throws std::bad_variant_access on a failed result, as error() does
  // on a successful one.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_).text; }
  // Moves the text out, so a failure can pass into a Result of another type.
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

struct Unit {};

template <>
class [[nodiscard]] Result<void> {
 public:
  // Success is the default, so "return {}" reports it; error() is then an empty string.
  Result() = default;
  Result(Error error) : error_(std::move(error.text)), ok_(false) {}  // NOLINT(google-explicit-constructor)
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }
  Error take_error() && { return Error{std::move(error_)}; }

 private:
  std::string error_;
  bool ok_ = true;
};

}  // namespace mirolune
