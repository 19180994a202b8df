// The message loop on Windows: GetMessage and DispatchMessage on the UI thread, Synchronize steps
// carried by the hidden window (UiTaskQueue), and window timers (SetTimer on the hidden window).
#include <windows.h>

#include "platform/win32/win32_ui.h"
#include "platform/win32/win32_window_object.h"

namespace halvex::platform {

class Win32Timer : public Timer {
 public:
  Win32Timer(Win32Ui& ui, uintptr_t id, uint32_t interval_ms, std::function<void()> on_tick)
      : ui_(ui), id_(id), interval_ms_(interval_ms), on_tick_(std::move(on_tick)) {
    ui_.timers_[id_] = &on_tick_;
  }
  ~Win32Timer() override {
    KillTimer(AsWindow(ui_.hidden_window_), id_);
    ui_.timers_.erase(id_);
  }
  void SetInterval(uint32_t milliseconds) override {
    interval_ms_ = milliseconds;
    Arm();
  }
  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    Arm();
  }
  bool Enabled() override { return enabled_; }

 private:
  void Arm() {
    KillTimer(AsWindow(ui_.hidden_window_), id_);
    if (enabled_ && interval_ms_ > 0) SetTimer(AsWindow(ui_.hidden_window_), id_, interval_ms_, nullptr);
  }

  Win32Ui& ui_;
  const uintptr_t id_;
  uint32_t interval_ms_;
  bool enabled_ = false;
  std::function<void()> on_tick_;
};

int Win32Ui::Run() {
  MSG message;
  while (!quitting_.load()) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return exit_code_.load();
}

bool Win32Ui::HandleOneMessage() {
  MSG message;
  BOOL got = GetMessageW(&message, nullptr, 0, 0);
  if (got == 0) {
    PostQuitMessage(static_cast<int>(message.wParam));  // for the loop this one runs inside
    return false;
  }
  if (got == -1) return false;
  TranslateMessage(&message);
  DispatchMessageW(&message);
  return !quitting_.load();
}

void Win32Ui::ProcessMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32Ui::Quit(int exit_code) {
  exit_code_.store(exit_code);
  quitting_.store(true);
  tasks_.Close();
  if (IsUiThread()) {
    PostQuitMessage(exit_code);
  } else {
    PostMessageW(AsWindow(hidden_window_), kQuitMessage, static_cast<WPARAM>(exit_code), 0);
  }
}

bool Win32Ui::IsUiThread() {
  return GetCurrentThreadId() == ui_thread_id_;
}

bool Win32Ui::PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return PostMessageW(AsWindow(window), message, wparam, lparam) != FALSE;
}

bool Win32Ui::Synchronize(const std::function<void()>& step) {
  if (IsUiThread()) {
    step();
    return true;
  }
  return tasks_.Call(step) == UiTaskQueue::CallResult::kDone;
}

bool Win32Ui::SynchronizeFor(std::function<void()> step, uint32_t timeout_ms) {
  if (IsUiThread()) {
    step();
    return true;
  }
  return tasks_.Call(std::move(step), timeout_ms) == UiTaskQueue::CallResult::kDone;
}

std::unique_ptr<Timer> Win32Ui::CreateTimer(uint32_t interval_ms, std::function<void()> on_tick) {
  return std::make_unique<Win32Timer>(*this, next_timer_id_++, interval_ms, std::move(on_tick));
}

}  // namespace halvex::platform
