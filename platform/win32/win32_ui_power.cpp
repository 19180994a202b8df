// The power events on Windows: Modern Standby PCs send the suspend to a window only when it registered
// for them (RegisterSuspendResumeNotification, Windows 8 and later, looked up at run time so the
// program still starts on older systems, which broadcast the events to every top-level window).
#include <windows.h>

#include "platform/win32/win32_ui.h"

namespace halvex::platform {
namespace {

using RegisterFn = HANDLE(WINAPI*)(HANDLE recipient, DWORD flags);
using UnregisterFn = BOOL(WINAPI*)(HANDLE registration);

class SuspendResumeRegistration : public Registration {
 public:
  SuspendResumeRegistration(HANDLE handle, UnregisterFn unregister)
      : handle_(handle), unregister_(unregister) {}
  ~SuspendResumeRegistration() override { unregister_(handle_); }

 private:
  HANDLE handle_;
  UnregisterFn unregister_;
};

template <typename Fn>
Fn User32Function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

}  // namespace

std::unique_ptr<Registration> Win32Ui::RegisterSuspendResumeNotification(WindowHandle window) {
  auto register_fn = User32Function<RegisterFn>("RegisterSuspendResumeNotification");
  auto unregister_fn = User32Function<UnregisterFn>("UnregisterSuspendResumeNotification");
  if (!register_fn || !unregister_fn) return nullptr;
  constexpr DWORD kWindowHandle = 0;  // DEVICE_NOTIFY_WINDOW_HANDLE: the events come as WM_POWERBROADCAST
  HANDLE handle = register_fn(reinterpret_cast<HANDLE>(window), kWindowHandle);
  if (!handle) return nullptr;
  return std::make_unique<SuspendResumeRegistration>(handle, unregister_fn);
}

}  // namespace halvex::platform
