// A worker thread of the tray program: a std::thread with a terminate request, a start gate (a thread
// created suspended runs only once resumed) and a hand-over to the UI thread. Its loop is thin: Pass()
// does one round of work and returns the pause before the next, so a test can call Pass() directly.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "tray/link_doorbell.h"

namespace halvex::tray {

// Runs a step on the UI thread and returns when it has run (or when the UI is gone).
using Synchronizer = std::function<void(const std::function<void()>&)>;

class WorkerThread {
 public:
  WorkerThread(platform::Clock& clock, Synchronizer synchronize);
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Creates the thread; it waits at its start gate until Resume() when `suspended`.
  void Start(bool suspended);
  // Opens the start gate; no effect on a running thread.
  void Resume();
  void RequestTerminate();
  bool Terminated() const { return terminate_.load(); }
  // Waits for the thread to end (it ends at its next check of the terminate request).
  void Join();

  // One round of the loop; returns the pause in milliseconds before the next round, or
  // UntilChanged() to wait for the doorbell.
  virtual uint32_t Pass() = 0;

  // A pause that ends when the doorbell rings (set by WakeOn). Every change such a wait is for rings,
  // so the thread reacts at once; the bound is a safety net only.
  static constexpr uint32_t kUntilChangedBit = 0x80000000u;
  static constexpr uint32_t kChangeWaitBoundMs = 100;
  static constexpr uint32_t UntilChanged() { return kUntilChangedBit | kChangeWaitBoundMs; }

 protected:
  // Runs once before the first pass.
  virtual void Begin() {}
  // The thread's name, its class's name, so a profiler shows who costs what.
  virtual const char* ThreadName() const = 0;
  // The wake signal (the doorbell's for `id`, one of waiter::) that ends UntilChanged() pauses and
  // that the terminate request rings.
  void WakeOn(Doorbell& bell, uint8_t id) { signal_ = &bell.For(id); }
  void Synchronize(const std::function<void()>& step) { synchronize_(step); }
  platform::Clock& clock() { return clock_; }

 private:
  void Run();

  platform::Clock& clock_;
  Synchronizer synchronize_;
  WakeSignal* signal_ = nullptr;
  std::thread thread_;
  std::atomic<bool> terminate_{false};
  std::mutex gate_mutex_;
  std::condition_variable gate_;
  bool resumed_ = false;
};

}  // namespace halvex::tray
