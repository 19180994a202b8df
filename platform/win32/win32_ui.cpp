// The UI object on Windows: its hidden window (Synchronize steps, quitting, timer ticks, the tray's
// notifications and "TaskbarCreated"), the forms it makes, and the monitors' work areas. The loop and
// timers, forms, controls, tray, images, message boxes, power and session changes are in the
// win32_ui_*.cpp files beside it.
#include "platform/win32/win32_ui.h"

#include <windows.h>

#include "platform/win32/win32_monitors.h"
#include "platform/win32/win32_ui_form.h"
#include "platform/win32/win32_ui_shell.h"
#include "platform/win32/win32_ui_tray.h"
#include "platform/win32/win32_window_object.h"

namespace halvex::platform {
namespace {

constexpr const wchar_t* kHiddenClass = L"HalvexHidden";

LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (auto* ui = WindowObject<Win32Ui>(window, message, lparam)) {
    bool handled = false;
    LRESULT result = ui->HandleHiddenMessage(message, wparam, lparam, &handled);
    if (handled) return result;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void RegisterHiddenClass() {
  WNDCLASSEXW hidden{};
  hidden.cbSize = sizeof hidden;
  hidden.lpfnWndProc = HiddenWindowProc;
  hidden.hInstance = GetModuleHandleW(nullptr);
  hidden.lpszClassName = kHiddenClass;
  RegisterClassExW(&hidden);  // fails harmlessly when another Ui of this process registered it
}

}  // namespace

Win32Ui::Win32Ui()
    : ui_thread_id_(GetCurrentThreadId()),
      tasks_([this] { PostMessageW(AsWindow(hidden_window_), kRunTasksMessage, 0, 0); }) {
  RegisterFormClass();
  RegisterHiddenClass();
  hidden_window_ =
      reinterpret_cast<uintptr_t>(CreateWindowExW(WS_EX_TOOLWINDOW, kHiddenClass, L"Halvex", WS_POPUP, 0, 0,
                                                  0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this));
  taskbar_created_message_ = RegisterWindowMessageW(L"TaskbarCreated");
  win32_shell::AllowFromLowerIntegrity(AsWindow(hidden_window_), {taskbar_created_message_});
}

Win32Ui::~Win32Ui() {
  tasks_.Close();
  if (hidden_window_) {
    SetWindowLongPtrW(AsWindow(hidden_window_), GWLP_USERDATA, 0);
    DestroyWindow(AsWindow(hidden_window_));
  }
}

std::unique_ptr<Form> Win32Ui::CreateForm(const std::string& name, const std::string& caption,
                                          const Bounds& bounds) {
  HWND main_form = IsWindow(AsWindow(main_form_window_)) ? AsWindow(main_form_window_) : nullptr;
  auto form = std::make_unique<Win32Form>(*this, name, caption, bounds, main_form);
  if (!main_form) main_form_window_ = form->Handle();
  return form;
}

std::vector<Bounds> Win32Ui::Monitors() {
  std::vector<Bounds> monitors;
  for (const win32_monitors::Monitor& monitor : win32_monitors::List()) {
    const RECT& work = monitor.work;
    monitors.push_back({work.left, work.top, work.right - work.left, work.bottom - work.top});
  }
  return monitors;
}

intptr_t Win32Ui::HandleHiddenMessage(uint32_t message, uintptr_t wparam, intptr_t lparam, bool* handled) {
  *handled = true;
  if (message == kRunTasksMessage) {
    tasks_.RunPending();
  } else if (message == kQuitMessage) {
    PostQuitMessage(static_cast<int>(wparam));
  } else if (message == WM_TIMER) {
    auto found = timers_.find(wparam);
    if (found == timers_.end()) return 0;
    auto on_tick = *found->second;  // the tick may destroy its own timer
    if (on_tick) on_tick();
  } else if (message == kTrayMessage) {
    auto found = trays_.find(static_cast<uint32_t>(wparam));
    if (found != trays_.end()) found->second->OnNotification(LOWORD(lparam));
  } else if (message == taskbar_created_message_ && message != 0) {
    for (auto& [id, tray] : trays_) tray->Readd();
  } else {
    *handled = false;
  }
  return 0;
}

}  // namespace halvex::platform
