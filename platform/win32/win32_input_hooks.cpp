// The input facet's global low-level hooks on Windows: WH_MOUSE_LL and WH_KEYBOARD_LL, installed on the
// calling (UI) thread, whose message loop then runs the procedures. Covers one hook of each kind per
// thread; the events are translated to the facet's terms and the verdict back.
#include <windows.h>

#include "platform/win32/win32_input.h"

namespace halvex::platform {
namespace {

// The system calls a hook procedure with no context of ours, on the thread that installed the hook;
// so each thread holds its own hooks here.
struct ThreadHooks {
  MouseHookProc mouse;
  KeyboardHookProc keyboard;
};
thread_local ThreadHooks t_hooks;

MouseAction ActionOf(WPARAM message) {
  switch (message) {
    case WM_MOUSEMOVE:
      return MouseAction::kMove;
    case WM_LBUTTONDOWN:
      return MouseAction::kLeftDown;
    case WM_LBUTTONUP:
      return MouseAction::kLeftUp;
    case WM_RBUTTONDOWN:
      return MouseAction::kRightDown;
    case WM_RBUTTONUP:
      return MouseAction::kRightUp;
    case WM_MBUTTONDOWN:
      return MouseAction::kMiddleDown;
    case WM_MBUTTONUP:
      return MouseAction::kMiddleUp;
    case WM_MOUSEWHEEL:
      return MouseAction::kWheel;
    default:
      return MouseAction::kOther;
  }
}

KeyAction KeyActionOf(WPARAM message) {
  switch (message) {
    case WM_KEYUP:
      return KeyAction::kUp;
    case WM_SYSKEYDOWN:
      return KeyAction::kSystemDown;
    case WM_SYSKEYUP:
      return KeyAction::kSystemUp;
    default:
      return KeyAction::kDown;
  }
}

LRESULT CALLBACK MouseHookProcedure(int code, WPARAM message, LPARAM data) {
  if (code == HC_ACTION && t_hooks.mouse) {
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
    MouseHookEvent event;
    event.action = ActionOf(message);
    event.x = info->pt.x;
    event.y = info->pt.y;
    if (event.action == MouseAction::kWheel) event.wheel = static_cast<int16_t>(HIWORD(info->mouseData));
    event.flags = info->flags;
    event.injected = (info->flags & LLMHF_INJECTED) != 0;
    event.own_input = event.injected && info->dwExtraInfo == kOwnInputTag;
    if (t_hooks.mouse(event) == HookVerdict::kSwallow) return 1;
  }
  return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK KeyboardHookProcedure(int code, WPARAM message, LPARAM data) {
  if (code == HC_ACTION && t_hooks.keyboard) {
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    KeyHookEvent event;
    event.action = KeyActionOf(message);
    event.virtual_key = static_cast<uint8_t>(info->vkCode);
    event.scan_code = static_cast<uint8_t>(info->scanCode);
    event.flags = info->flags;
    event.injected = (info->flags & LLKHF_INJECTED) != 0;
    event.own_input = event.injected && info->dwExtraInfo == kOwnInputTag;
    if (t_hooks.keyboard(event) == HookVerdict::kSwallow) return 1;
  }
  return CallNextHookEx(nullptr, code, message, data);
}

class Win32InputHook : public InputHook {
 public:
  Win32InputHook(HHOOK hook, bool mouse) : hook_(hook), mouse_(mouse) {}
  ~Win32InputHook() override {
    UnhookWindowsHookEx(hook_);
    if (mouse_) {
      t_hooks.mouse = {};
    } else {
      t_hooks.keyboard = {};
    }
  }

 private:
  HHOOK hook_;
  bool mouse_;
};

}  // namespace

std::unique_ptr<InputHook> Win32Input::InstallMouseHook(MouseHookProc proc) {
  if (t_hooks.mouse || !proc) return {};
  HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, MouseHookProcedure, GetModuleHandleW(nullptr), 0);
  if (!hook) return {};
  t_hooks.mouse = std::move(proc);
  return std::make_unique<Win32InputHook>(hook, true);
}

std::unique_ptr<InputHook> Win32Input::InstallKeyboardHook(KeyboardHookProc proc) {
  if (t_hooks.keyboard || !proc) return {};
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHookProcedure, GetModuleHandleW(nullptr), 0);
  if (!hook) return {};
  t_hooks.keyboard = std::move(proc);
  return std::make_unique<Win32InputHook>(hook, false);
}

}  // namespace halvex::platform
