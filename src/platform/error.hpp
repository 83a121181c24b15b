// The platform layer's one error vocabulary: the call that failed, what it was called on, and
// errno. Printed as "posix_spawn(/usr/bin/eslogger): No such file or directory".
// Error and Result are plain values: thread-safe to read at once, never to change at once.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace platform {

struct Error {
  std::string call;
  std::string subject;
  int code = 0;

  // The printed form; a code of 0 prints the call and subject alone.
  std::string message() const;
};

// A value or the error that prevented it. Small on purpose: we only need ok/value/error.
// A call whose failure must carry more than the call, subject and errno names its own E.
template <class T, class E = Error>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(E error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

}  // namespace platform
