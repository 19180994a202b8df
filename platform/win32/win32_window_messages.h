// Window messages on Windows: PostMessage to any window of the process, from any thread.
#pragma once

#include "platform/window_messages.h"

namespace halvex::platform {

class Win32WindowMessages : public WindowMessages {
 public:
  bool Post(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
};

}  // namespace halvex::platform
