#include "platform/dispatch.hpp"

#include <stdexcept>

namespace platform {

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), thread_([this] { drain(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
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
  if (isCurrent()) throw std::logic_error("sync onto the current queue: " + label_);
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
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
      if (blocks_.empty()) return;
      block = std::move(blocks_.front());
      blocks_.pop_front();
    }
    block();
  }
}

void dispatchGlobal(Block block) { std::thread(std::move(block)).detach(); }

std::chrono::steady_clock::time_point dispatchTimeFromNow(double seconds) {
  auto now = std::chrono::steady_clock::now();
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
  if (state_->count == 0) throw std::logic_error("DispatchGroup::leave without enter");
  if (--state_->count == 0) state_->idle.notify_all();
}

WaitResult DispatchGroup::wait(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(state_->mutex);
  bool idle = state_->idle.wait_until(lock, deadline, [&] { return state_->count == 0; });
  return idle ? WaitResult::success : WaitResult::timedOut;
}

}  // namespace platform
