#include "devlib/exports_poster.h"

#include "platform/window_messages.h"

namespace halvex::devlib {

PostMessageFn MakeHostPoster(platform::Platform& pc) {
  return [&pc](uintptr_t window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    platform::PostToWindow(pc, window, message, wparam, lparam);
  };
}

}  // namespace halvex::devlib
