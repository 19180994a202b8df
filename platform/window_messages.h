// Posting a message to a window of this process: what the device library uses to report to its host.
// Unlike Ui, it needs no UI of its own (the library must not create windows or a message loop in its
// host's process). Contract for every backend: Post is callable from any thread and returns false when
// the window does not exist; nothing is created on the caller's thread.
#pragma once

#include <cstdint>

#include "platform/ui.h"

namespace halvex::platform {

class WindowMessages {
 public:
  virtual ~WindowMessages() = default;
  virtual bool Post(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
};

}  // namespace halvex::platform
