// Posting a message to a window of this process: the one piece of the ui facet that the device
// library uses. Unlike Ui, it needs no UI of its own (the library must not create windows or a
// message loop in its host's process). Contract for every backend: callable from any thread; false
// when the window does not exist.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/ui.h"

namespace halvex::platform {

bool PostToWindow(Platform& pc, WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

}  // namespace halvex::platform
