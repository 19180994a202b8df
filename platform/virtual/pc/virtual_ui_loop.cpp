// The virtual PC's message loop: posted messages, Synchronize steps and user actions queued for the UI
// thread (UiTaskQueue), and the window timers, which tick on whole ticks of the system timer.
#include <algorithm>

#include "platform/virtual/pc/virtual_ui.h"
#include "platform/virtual/pc/virtual_ui_form.h"

namespace halvex::platform {
namespace {

constexpr uint32_t kLoopWaitCapMs = 100;

}  // namespace

class VirtualUi::LoopScope {
 public:
  explicit LoopScope(VirtualUi& ui) : ui_(ui), previous_(ui.loop_thread_.load()) {
    ui_.loop_thread_.store(std::this_thread::get_id());
    ++ui_.loop_depth_;
  }
  ~LoopScope() {
    --ui_.loop_depth_;
    ui_.loop_thread_.store(previous_);
  }

 private:
  VirtualUi& ui_;
  std::thread::id previous_;
};

class VirtualTimer : public Timer {
 public:
  VirtualTimer(VirtualUi& ui, uint64_t id) : ui_(ui), id_(id) {}
  ~VirtualTimer() override {
    std::lock_guard lock(ui_.state_mutex_);
    ui_.timers_.erase(id_);
  }
  void SetInterval(uint32_t milliseconds) override {
    Update([&](VirtualUi::TimerEntry& entry) { entry.interval_ms = ui_.TimerPeriodMs(milliseconds); });
  }
  void SetEnabled(bool enabled) override {
    Update([&](VirtualUi::TimerEntry& entry) { entry.enabled = enabled; });
  }
  bool Enabled() override {
    std::lock_guard lock(ui_.state_mutex_);
    return ui_.timers_.at(id_).enabled;
  }

 private:
  // Every change restarts the period, as re-arming a system timer does.
  template <typename Change>
  void Update(Change change) {
    {
      std::lock_guard lock(ui_.state_mutex_);
      auto& entry = ui_.timers_.at(id_);
      change(entry);
      entry.due_ms = ui_.clock_.NowMs() + entry.interval_ms;
    }
    ui_.tasks_.Notify();
  }

  VirtualUi& ui_;
  const uint64_t id_;
};

void VirtualUi::LoopWhile(const std::function<bool()>& going) {
  LoopScope scope(*this);
  while (!quit_.load() && going()) {
    if (!Pump()) tasks_.WaitForTask(MsUntilNextTimer());
  }
}

int VirtualUi::Run() {
  LoopWhile([] { return true; });
  return exit_code_.load();
}

void VirtualUi::ProcessMessages() {
  LoopScope scope(*this);
  // Also what the handlers post meanwhile; bounded, so a handler that keeps posting cannot hold the
  // caller forever.
  for (int round = 0; round < 1000 && !quit_.load() && tasks_.RunPending() > 0; ++round) {
  }
  if (!quit_.load()) RunDueTimers();
}

void VirtualUi::Quit(int exit_code) {
  exit_code_.store(exit_code);
  quit_.store(true);
  tasks_.Close();
}

bool VirtualUi::IsUiThread() {
  if (loop_depth_.load() > 0) return loop_thread_.load() == std::this_thread::get_id();
  // Between creating its forms and running its loop a program's thread is already the UI thread: a
  // test thread that waits for the UI then must not run the program's handlers itself.
  std::thread::id forms_thread = forms_thread_.load();
  return std::this_thread::get_id() == (forms_thread != std::thread::id{} ? forms_thread : home_thread_);
}

bool VirtualUi::PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  {
    std::lock_guard lock(state_mutex_);
    if (std::none_of(forms_.begin(), forms_.end(), [&](VirtualForm* f) { return f->Handle() == window; })) {
      return false;
    }
  }
  WindowMessage posted{message, wparam, lparam};
  // After Quit nobody handles messages any more; the post still counts as delivered to a live window.
  tasks_.Post([this, window, posted] {
    intptr_t result = 0;
    Dispatch(window, posted, &result);
  });
  return true;
}

bool VirtualUi::Synchronize(const std::function<void()>& step) {
  if (IsUiThread()) {
    step();
    return true;
  }
  return tasks_.Call(step) == UiTaskQueue::CallResult::kDone;
}

UiTaskQueue::CallResult VirtualUi::SynchronizeWithin(std::function<void()> step, uint32_t timeout_ms) {
  if (IsUiThread()) {
    step();
    return UiTaskQueue::CallResult::kDone;
  }
  return tasks_.Call(std::move(step), timeout_ms);
}

bool VirtualUi::WaitIdle(uint32_t timeout_ms) {
  if (IsUiThread()) {
    ProcessMessages();
    return true;
  }
  return tasks_.Call([] {}, timeout_ms) == UiTaskQueue::CallResult::kDone;
}

std::unique_ptr<Timer> VirtualUi::CreateTimer(uint32_t interval_ms, std::function<void()> on_tick) {
  std::lock_guard lock(state_mutex_);
  uint64_t id = next_timer_id_++;
  timers_[id] = TimerEntry{TimerPeriodMs(interval_ms), false, 0, std::move(on_tick)};
  return std::make_unique<VirtualTimer>(*this, id);
}

uint32_t VirtualUi::TimerPeriodMs(uint32_t interval_ms) const {
  constexpr uint32_t kUserTimerMinimumMs = 10;
  if (interval_ms == 0) return 0;
  return timer_tick_.RoundUpMs(std::max(interval_ms, kUserTimerMinimumMs));
}

bool VirtualUi::Pump() {
  bool ran = tasks_.RunPending() > 0;
  return RunDueTimers() || ran;
}

bool VirtualUi::RunDueTimers() {
  // Each timer due now ticks once per round, so a tick slower than its period cannot starve the queue.
  std::vector<uint64_t> due;
  {
    std::lock_guard lock(state_mutex_);
    uint64_t now = clock_.NowMs();
    for (const auto& [id, entry] : timers_) {
      if (entry.enabled && entry.interval_ms > 0 && entry.due_ms <= now) due.push_back(id);
    }
  }
  bool ran = false;
  for (uint64_t id : due) {
    if (quit_.load()) break;
    std::function<void()> tick;
    {
      std::lock_guard lock(state_mutex_);
      auto found = timers_.find(id);
      if (found == timers_.end() || !found->second.enabled) continue;  // changed by an earlier tick
      // Missed periods are not made up, as with system timers.
      found->second.due_ms = clock_.NowMs() + found->second.interval_ms;
      tick = found->second.on_tick;
    }
    if (tick) tick();
    ran = true;
  }
  return ran;
}

uint32_t VirtualUi::MsUntilNextTimer() {
  std::lock_guard lock(state_mutex_);
  uint64_t now = clock_.NowMs();
  uint64_t wait = kLoopWaitCapMs;
  for (const auto& [id, entry] : timers_) {
    if (!entry.enabled || entry.interval_ms == 0) continue;
    wait = std::min<uint64_t>(wait, entry.due_ms > now ? entry.due_ms - now : 0);
  }
  return static_cast<uint32_t>(wait);
}

void VirtualUi::Dispatch(WindowHandle window, const WindowMessage& message, intptr_t* result) {
  VirtualForm* form = nullptr;
  MessageHandler handler;
  {
    std::lock_guard lock(state_mutex_);
    for (VirtualForm* candidate : forms_) {
      if (candidate->Handle() == window) form = candidate;
    }
    if (!form) return;  // destroyed after the post
    handler = form->HandlerLocked();
  }
  *result = 0;
  if (handler && handler(message, result)) return;
  if (message.message == window_message::kClose) {
    form->Close();
  } else if (message.message == window_message::kQueryEndSession) {
    *result = 1;
  }
}

}  // namespace halvex::platform
