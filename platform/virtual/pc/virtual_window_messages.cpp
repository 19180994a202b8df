// Window messages on the virtual PC: the PC's headless window system delivers them.
#include "platform/window_messages.h"

namespace halvex::platform {

bool PostToWindow(Platform& pc, WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return pc.ui().PostWindowMessage(window, message, wparam, lparam);
}

}  // namespace halvex::platform
