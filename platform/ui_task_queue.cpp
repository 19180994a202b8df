#include "platform/ui_task_queue.h"

#include <chrono>

namespace halvex::platform {

UiTaskQueue::UiTaskQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

UiTaskQueue::~UiTaskQueue() {
  Close();
}

bool UiTaskQueue::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    tasks_.push_back(Pending{std::move(task), nullptr});
  }
  changed_.notify_all();
  if (wake_) wake_();
  return true;
}

UiTaskQueue::CallResult UiTaskQueue::Call(std::function<void()> task, uint32_t timeout_ms) {
  auto state = std::make_shared<CallState>();
  {
    std::lock_guard lock(mutex_);
    if (closed_) return CallResult::kRefused;
    tasks_.push_back(Pending{std::move(task), state});
  }
  changed_.notify_all();
  if (wake_) wake_();
  std::unique_lock lock(mutex_);
  auto finished = [&] { return state->status != 0; };
  if (timeout_ms == 0) {
    changed_.wait(lock, finished);
  } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), finished)) {
    return CallResult::kTimedOut;
  }
  if (state->error) {
    std::exception_ptr error = state->error;
    lock.unlock();
    std::rethrow_exception(error);
  }
  return state->status == 1 ? CallResult::kDone : CallResult::kRefused;
}

size_t UiTaskQueue::RunPending() {
  size_t count;
  {
    std::lock_guard lock(mutex_);
    count = tasks_.size();
  }
  size_t ran = 0;
  for (; ran < count; ++ran) {
    Pending pending;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) break;  // closed meanwhile
      pending = std::move(tasks_.front());
      tasks_.pop_front();
    }
    if (!pending.state) {
      pending.task();  // a posted task's exception is the UI thread's, as with any handler
      continue;
    }
    std::exception_ptr error;
    try {
      pending.task();
    } catch (...) {
      error = std::current_exception();  // thrown again on the waiting caller
    }
    // The task and what it captured go before the caller is released: when Call returns, nothing the
    // caller handed over lives on, and nothing of it is destroyed later on this thread.
    pending.task = nullptr;
    {
      std::lock_guard lock(mutex_);
      pending.state->status = 1;
      pending.state->error = error;
      pending.state.reset();
    }
    changed_.notify_all();
  }
  return ran;
}

bool UiTaskQueue::WaitForTask(uint32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  uint64_t seen = notifications_;
  changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                    [&] { return !tasks_.empty() || notifications_ != seen; });
  return !tasks_.empty();
}

void UiTaskQueue::Notify() {
  {
    std::lock_guard lock(mutex_);
    ++notifications_;
  }
  changed_.notify_all();
}

void UiTaskQueue::Close() {
  std::deque<Pending> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ++notifications_;
    dropped.swap(tasks_);
    for (auto& pending : dropped) {
      if (pending.state) pending.state->status = 2;
    }
  }
  changed_.notify_all();
  // The dropped tasks are destroyed here, outside the lock (they may own objects with destructors).
}

void UiTaskQueue::Reopen() {
  std::lock_guard lock(mutex_);
  closed_ = false;
}

bool UiTaskQueue::Closed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace halvex::platform
