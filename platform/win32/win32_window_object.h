// The object a window of ours was created for: its creation parameter, kept in GWLP_USERDATA from
// WM_NCCREATE on, so the window procedure can reach it. Null before and after.
#pragma once

#include <windows.h>

#include <cstdint>

namespace halvex::platform {

template <typename Object>
Object* WindowObject(HWND window, UINT message, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<Object*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// A window handle of the facets (WindowHandle) as the system's.
inline HWND AsWindow(uintptr_t handle) {
  return reinterpret_cast<HWND>(handle);
}

}  // namespace halvex::platform
