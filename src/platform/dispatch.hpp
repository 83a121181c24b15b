// Serial queues, work items on the global concurrent queue, dispatch groups with a deadline, and
// groups of work items that their owner waits for, asks to end and joins.
// All types here are thread-safe; a block must never sync() onto the queue it runs on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// A request that a work item end at once, made by an owner that no longer waits for it. The item
// looks at it wherever it would go on: before each result it stores and in each of its waits.
// Copies share one request; a request nobody makes stays unmade.
class EndRequest {
 public:
  EndRequest();
  void request();
  bool requested() const { return state_->requested.load(std::memory_order_acquire); }
  // Sleeps for the duration, or less once the end is requested; returns requested().
  bool sleepFor(std::chrono::steady_clock::duration duration) const;

 private:
  struct State {
    std::mutex mutex;  // orders a request against the check of a sleeper about to wait
    std::condition_variable requestedSignal;
    std::atomic<bool> requested{false};
  };
  std::shared_ptr<State> state_;
};

// The work items of one owner, each on a thread of its own (a work item of the global concurrent
// queue), all handed the group's one end request. The owner waits for them with a deadline, may
// ask them to end, and sees them end: the destructor asks every item still running to end and
// joins it. An item owns what it was given, so one that was let go outlives the group safely.
class WorkItemGroup {
 public:
  using WorkItem = std::function<void(const EndRequest& end)>;

  WorkItemGroup();
  ~WorkItemGroup();
  WorkItemGroup(const WorkItemGroup&) = delete;
  WorkItemGroup& operator=(const WorkItemGroup&) = delete;

  // Runs the item on a thread of its own; `name` is how the owner reports it while it runs.
  // What the item captured is destroyed on its thread before the item counts as ended.
  void start(std::string name, WorkItem item);
  // Waits until every item has ended or the deadline has passed; returns the names of the items
  // still running, in the order they were started.
  std::vector<std::string> wait(std::chrono::steady_clock::time_point deadline) const;
  void requestEnd() { end_.request(); }
  // Lets go of the items still running: the group no longer joins them. For an owner that is
  // about to end the process and must not wait for an item stuck in the system.
  void abandonRunning();

  // Items of every group in the process that have not ended yet.
  static std::size_t runningInProcess();

 private:
  struct State {
    std::mutex mutex;  // guards entries
    std::condition_variable endedSignal;
    struct Entry {
      std::string name;
      bool ended = false;
    };
    std::vector<Entry> entries;  // by start order
  };

  std::shared_ptr<State> state_;
  EndRequest end_;
  std::mutex threadsMutex_;  // guards threads_, whose order is that of state_->entries
  std::vector<std::thread> threads_;
};

}  // namespace platform
