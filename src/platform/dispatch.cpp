/*
 * Implements serial queues, detached global work, counting groups, shared end requests and
 * work-item groups. A SerialQueue's async appends a block under its mutex and wakes drain, which
 * runs the blocks one at a time on the queue's own thread; sync waits on a local signal that its
 * queued block sets. A WorkItemGroup keeps its threads and its state entries in one start order,
 * so one index names the same item in both.
 */
#include "platform/dispatch.hpp"

#include <algorithm>
#include <stdexcept>

namespace platform {

namespace {
// Trivially destructible, so it outlives every item that could still count itself out.
std::atomic<std::size_t> runningWorkItems{0};
}  // namespace

// thread_ is declared last, so the drain thread starts only after the mutex, signal and deque it
// uses exist.
SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), thread_([this] { drain(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so drain either sees it in its predicate or is already waiting and gets
    // the notify.
    closing_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void SerialQueue::async(Block block) {
  {
    std::lock_guard lock(mutex_);
    blocks_.push_back(std::move(block));
  }
  wake_.notify_one();
}

void SerialQueue::sync(const Block& block) {
  // The queue's one thread would wait on itself for a block it can never reach.
  if (isCurrent()) throw std::logic_error("sync onto the current queue: " + label_);
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  // Capturing the locals by reference is sound only because sync does not return until done is
  // set.
  async([&] {
    block();
    std::lock_guard lock(doneMutex);
    done = true;
    doneSignal.notify_one();
  });
  std::unique_lock lock(doneMutex);
  doneSignal.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void SerialQueue::drain() {
  for (;;) {
    Block block;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return closing_ || !blocks_.empty(); });
      // Reached with an empty deque only when closing, so every block queued before destruction
      // still runs.
      if (blocks_.empty()) return;
      block = std::move(blocks_.front());
      blocks_.pop_front();
    }
    // Run without the lock, so a block may call async on its own queue.
    block();
  }
}

void dispatchGlobal(Block block) { std::thread(std::move(block)).detach(); }

std::chrono::steady_clock::time_point dispatchTimeFromNow(double seconds) {
  auto now = std::chrono::steady_clock::now();
  // Negated so that NaN also returns now.
  if (!(seconds > 0)) return now;
  // Beyond ~292 years the count would overflow; such a deadline is "forever".
  if (seconds > 1e9) return std::chrono::steady_clock::time_point::max();
  return now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(seconds));
}

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}

void DispatchGroup::enter() {
  std::lock_guard lock(state_->mutex);
  ++state_->count;
}

void DispatchGroup::leave() {
  std::lock_guard lock(state_->mutex);
  // Checked before decrementing, so the count never goes below zero.
  if (state_->count == 0) throw std::logic_error("DispatchGroup::leave without enter");
  if (--state_->count == 0) state_->idle.notify_all();
}

WaitResult DispatchGroup::wait(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(state_->mutex);
  bool idle = state_->idle.wait_until(lock, deadline, [&] { return state_->count == 0; });
  return idle ? WaitResult::success : WaitResult::timedOut;
}

EndRequest::EndRequest() : state_(std::make_shared<State>()) {}

void EndRequest::request() {
  {
    std::lock_guard lock(state_->mutex);
    // Stored under the mutex a sleeper holds while checking, so a sleeper cannot see false and
    // then miss the notify.
    state_->requested.store(true, std::memory_order_release);
  }
  state_->requestedSignal.notify_all();
}

bool EndRequest::sleepFor(std::chrono::steady_clock::duration duration) const {
  std::unique_lock lock(state_->mutex);
  return state_->requestedSignal.wait_for(lock, duration, [&] { return requested(); });
}

WorkItemGroup::WorkItemGroup() : state_(std::make_shared<State>()) {}

WorkItemGroup::~WorkItemGroup() {
  // Asked first, so items that look at the end request finish and the joins below can return.
  end_.request();
  std::lock_guard lock(threadsMutex_);
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void WorkItemGroup::start(std::string name, WorkItem item) {
  std::lock_guard lock(threadsMutex_);
  // Room first, so that once the thread runs nothing here can fail.
  threads_.reserve(threads_.size() + 1);
  std::size_t index;
  {
    std::lock_guard stateLock(state_->mutex);
    index = state_->entries.size();
    state_->entries.push_back({std::move(name), false});
  }
  // Counted before the thread exists, so runningInProcess never reports fewer than have started
  // running.
  runningWorkItems.fetch_add(1);
  try {
    threads_.emplace_back([state = state_, index, end = end_, item = std::move(item)]() mutable {
      {
        WorkItem running = std::move(item);
        running(end);
      }
      runningWorkItems.fetch_sub(1);
      {
        std::lock_guard stateLock(state->mutex);
        // index stays valid: entries only shrink by the pop_back in start's catch, which runs
        // under threadsMutex_ before any later start.
        state->entries[index].ended = true;
      }
      state->endedSignal.notify_all();
    });
  } catch (...) {
    // No thread: the entry goes again, so that entries and threads keep one order.
    runningWorkItems.fetch_sub(1);
    std::lock_guard stateLock(state_->mutex);
    state_->entries.pop_back();
    throw;
  }
}

std::vector<std::string> WorkItemGroup::wait(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(state_->mutex);
  const auto& entries = state_->entries;
  // Whether or not the deadline passed, the scan below builds the result from the entries as they
  // stand.
  state_->endedSignal.wait_until(lock, deadline, [&] {
    return std::all_of(entries.begin(), entries.end(),
                       [](const auto& entry) { return entry.ended; });
  });
  std::vector<std::string> running;
  for (const auto& entry : entries) {
    if (!entry.ended) running.push_back(entry.name);
  }
  return running;
}

void WorkItemGroup::abandonRunning() {
  std::lock_guard lock(threadsMutex_);
  std::lock_guard stateLock(state_->mutex);
  for (std::size_t index = 0; index < threads_.size(); ++index) {
    // Ended threads stay joinable, so the destructor still joins them; detached ones are never
    // joined.
    if (!state_->entries[index].ended && threads_[index].joinable()) threads_[index].detach();
  }
}

std::size_t WorkItemGroup::runningInProcess() { return runningWorkItems.load(); }

}  // namespace platform
