// The run's two shared cells: the stop flag (Atomic) and the logging flag (LogAtomic).
// Thread-safe: every read and write runs on the cell's own serial queue.
#pragma once

#include <utility>

#include "platform/dispatch.hpp"

namespace duskhollow {

namespace detail {
template <class T>
class QueuedCell {
 public:
  QueuedCell(const char* label, T value) : queue_(label), _value(std::move(value)) {}

  T value() {
    T copy{};
    queue_.sync([&] { copy = _value; });
    return copy;
  }
  void setValue(T value) {
    queue_.sync([&] { _value = std::move(value); });
  }
  const std::string& queueLabel() const { return queue_.label(); }

 private:
  platform::SerialQueue queue_;
  T _value;
};
}  // namespace detail

template <class T>
class Atomic : public detail::QueuedCell<T> {
 public:
  explicit Atomic(T value) : detail::QueuedCell<T>("Atomic Serial Queue", std::move(value)) {}
};

template <class T>
class LogAtomic : public detail::QueuedCell<T> {
 public:
  explicit LogAtomic(T value)
      : detail::QueuedCell<T>("Atomic Serial Queue for Logging", std::move(value)) {}
};

}  // namespace duskhollow
