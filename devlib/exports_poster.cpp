/*
 * Gives the library its way of posting messages to the host's windows.
 */
#include "devlib/exports_poster.h"

#include "platform/platform.h"

namespace halvex::devlib {

PostMessageFn MakeHostPoster(platform::Platform& pc) {
  // Holds `pc` by reference, so `pc` must outlive the returned function.
  return [&pc](uintptr_t window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    pc.window_messages().Post(window, message, wparam, lparam);
  };
}

}  // namespace halvex::devlib
