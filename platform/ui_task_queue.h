// The hand-over of work to the UI thread, shared by both UI backends: posted tasks run in order on the
// thread that drains the queue; Call waits for its task (the class library's Synchronize).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace halvex::platform {

class UiTaskQueue {
 public:
  enum class CallResult { kDone, kRefused, kTimedOut };

  // `wake` is called after a task was queued, without the queue's lock held (the win32 backend posts a
  // message to its hidden window there; the virtual one needs none).
  explicit UiTaskQueue(std::function<void()> wake = {});
  ~UiTaskQueue();

  // Queues a task; false once the queue is closed.
  bool Post(std::function<void()> task);
  // Queues a task and waits until it has run and been destroyed. kRefused when the queue is closed before it
  // runs; kTimedOut after `timeout_ms` (0: wait without limit); a timed-out task still runs later. An
  // exception the task throws is thrown again here, on the caller; the UI thread carries on.
  CallResult Call(std::function<void()> task, uint32_t timeout_ms = 0);
  // Runs the tasks queued before this call; returns how many ran. On the UI thread only.
  size_t RunPending();
  // Waits until a task is queued, Notify is called or `timeout_ms` passes; true when tasks wait.
  bool WaitForTask(uint32_t timeout_ms);
  // Wakes WaitForTask (a timer changed, the loop must end).
  void Notify();
  // Refuses new tasks and releases every waiting Call with kRefused; queued tasks are dropped.
  void Close();
  // Accepts tasks again (a new message loop starts after an earlier one ended).
  void Reopen();
  bool Closed();

 private:
  struct CallState {
    int status = 0;  // 0 waiting, 1 done, 2 refused
    std::exception_ptr error;
  };
  struct Pending {
    std::function<void()> task;
    std::shared_ptr<CallState> state;  // null for Post
  };

  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Pending> tasks_;
  bool closed_ = false;
  uint64_t notifications_ = 0;
};

}  // namespace halvex::platform
