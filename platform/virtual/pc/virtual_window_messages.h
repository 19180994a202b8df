// Window messages on the virtual PC: the PC's headless window system delivers them.
#pragma once

#include "platform/virtual/pc/virtual_ui.h"
#include "platform/window_messages.h"

namespace halvex::platform {

class VirtualWindowMessages : public WindowMessages {
 public:
  explicit VirtualWindowMessages(VirtualUi& ui) : ui_(ui) {}
  bool Post(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    return ui_.PostWindowMessage(window, message, wparam, lparam);
  }

 private:
  VirtualUi& ui_;
};

}  // namespace halvex::platform
