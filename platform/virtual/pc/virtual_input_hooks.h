// The low-level hooks of a virtual PC and the one path every input event takes through them.
// Events are handled one at a time in the order they arrive, each offered to the hooks (newest first)
// before it takes effect. A hook procedure runs on the PC's UI thread through the runner; one that does
// not answer within the hook time-out is passed over for that event (the event goes on, its late answer
// counts for nothing), and at its third time-out the hook is removed without notice, as the system does.
// Without a runner (a bare VirtualInput in a test), procedures run on the delivering thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/input_hooks.h"

namespace halvex::platform {

// The system's low-level hook time-out (Windows 10's default LowLevelHooksTimeout), and the time-outs
// after which it removes a hook.
inline constexpr uint32_t kHookTimeoutMs = 300;
inline constexpr int kHookTimeoutsRemoved = 3;

class VirtualInputHooks {
 public:
  enum class RunResult { kDone, kRefused, kTimedOut };
  // Runs `step` on the UI thread and waits at most `timeout_ms`; a timed-out step may still run later.
  using Runner = std::function<RunResult(std::function<void()> step, uint32_t timeout_ms)>;

  VirtualInputHooks() = default;
  ~VirtualInputHooks();
  VirtualInputHooks(const VirtualInputHooks&) = delete;
  VirtualInputHooks& operator=(const VirtualInputHooks&) = delete;

  // `is_ui_thread` tells the runner's thread: it never waits for the queue, so it cannot block the
  // delivery that waits for it.
  void SetRunner(Runner runner, std::function<bool()> is_ui_thread);

  std::unique_ptr<InputHook> InstallMouse(MouseHookProc proc);
  std::unique_ptr<InputHook> InstallKeyboard(KeyboardHookProc proc);
  bool Installed() const;
  // The system drops every hook without telling the program (as after a time-out).
  void DropAll();
  // How many times a hook procedure was passed over after a time-out so far.
  uint64_t TimedOut() const { return timed_out_.load(); }

  // Handles `event` (which offers itself to the hooks and applies its effect) after every event
  // delivered before it. Returns once it is done, except on the UI thread and inside the delivery of
  // another event, where it only queues (as the system queues injected input).
  void Deliver(std::function<void()> event);

  // From inside a delivered event: offers it to the hooks of its kind.
  HookVerdict Offer(const MouseHookEvent& event);
  HookVerdict Offer(const KeyHookEvent& event);

 private:
  struct Entry;
  class Installed_;
  std::unique_ptr<InputHook> Install(bool mouse, MouseHookProc mouse_proc, KeyboardHookProc key_proc);
  void Remove(const std::shared_ptr<Entry>& entry);
  std::vector<std::shared_ptr<Entry>> Chain(bool mouse) const;
  // Runs one hook procedure; false when it timed out (the hook is then removed).
  bool CallHook(const std::shared_ptr<Entry>& entry, const std::function<HookVerdict()>& call,
                HookVerdict* verdict);

  mutable std::mutex hooks_mutex_;
  std::vector<std::shared_ptr<Entry>> hooks_;  // oldest first
  Runner runner_;
  std::function<bool()> is_ui_thread_;
  std::atomic<uint64_t> timed_out_{0};

  std::mutex queue_mutex_;
  std::condition_variable queue_done_;
  std::deque<std::pair<uint64_t, std::function<void()>>> queue_;
  uint64_t next_ticket_ = 0;
  uint64_t finished_ticket_ = 0;  // every ticket below this one is done
  bool draining_ = false;
  std::thread::id drainer_;
};

}  // namespace halvex::platform
