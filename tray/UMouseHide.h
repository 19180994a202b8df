// TMouseHide: the window that hides the pointer while this PC's input goes to the peer.
#pragma once

#include <memory>

#include "platform/ui.h"

namespace halvex::tray {

struct TMouseHide {
  std::unique_ptr<platform::Form> form;
};

}  // namespace halvex::tray
