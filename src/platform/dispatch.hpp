// Serial queues, work items on the global concurrent queue, and dispatch groups with a deadline.
// All types here are thread-safe; a block must never sync() onto the queue it runs on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

using Block = std::function<void()>;

// One thread runs the queue's blocks one at a time, in the order they were queued.
// Destruction runs what is already queued, then joins the thread.
class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }
  void async(Block block);
  // Runs the block on the queue and returns once it has run.
  void sync(const Block& block);
  // True when called from a block running on this queue.
  bool isCurrent() const;

 private:
  void drain();

  std::string label_;
  std::mutex mutex_;  // guards blocks_ and closing_
  std::condition_variable wake_;
  std::deque<Block> blocks_;
  bool closing_ = false;
  std::thread thread_;
};

// Runs the block on a thread of its own, as a work item of the global concurrent queue.
void dispatchGlobal(Block block);

enum class WaitResult { success, timedOut };

// A monotonic point in time: now plus a number of seconds (zero or negative is not after now).
std::chrono::steady_clock::time_point dispatchTimeFromNow(double seconds);

// Counts work in flight. Copies share one count, so a worker may outlive the code that made it.
class DispatchGroup {
 public:
  DispatchGroup();
  void enter();
  void leave();
  // Waits until the count is zero or the deadline has passed.
  WaitResult wait(std::chrono::steady_clock::time_point deadline) const;

 private:
  struct State {
    std::mutex mutex;  // guards count
    std::condition_variable idle;
    long count = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace platform
