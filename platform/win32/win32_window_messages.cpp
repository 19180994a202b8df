// Window messages on Windows: PostMessage to any window of the process, from any thread.
#include <windows.h>

#include "platform/window_messages.h"

namespace halvex::platform {

bool PostToWindow(Platform&, WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return PostMessageA(reinterpret_cast<HWND>(window), message, wparam, lparam) != FALSE;
}

}  // namespace halvex::platform
