// The run's two shared cells: the stop flag (Atomic) and the logging flag (LogAtomic).
// Thread-safe: every read and write runs synchronously on the cell's own serial queue, so a
// write that has returned is seen by every read that starts after it. Never touch a cell from a
// block running on its own queue.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/dispatch.hpp"

namespace duskhollow {

namespace detail {

inline constexpr char kAtomicLabel[] = "Atomic Serial Queue";
inline constexpr char kLogAtomicLabel[] = "Atomic Serial Queue for Logging";

// The two cells differ only in their queue's label; each is this template with its own label,
// so neither has a base class.
template <class T, const char* Label>
class SerialCell {
 public:
  explicit SerialCell(T value) : queue_(Label), _value(std::move(value)) {}
  SerialCell(const SerialCell&) = delete;
  SerialCell& operator=(const SerialCell&) = delete;

  T value() {
    std::optional<T> copy;
    queue_.sync([&] { copy.emplace(_value); });
    return std::move(*copy);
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
using Atomic = detail::SerialCell<T, detail::kAtomicLabel>;

template <class T>
using LogAtomic = detail::SerialCell<T, detail::kLogAtomicLabel>;

}  // namespace duskhollow
