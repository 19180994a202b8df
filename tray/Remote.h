// TRemoteForm: the "Remote control" window shown while the input goes to a peer that runs no tray
// program.
#pragma once

#include <memory>

#include "platform/ui.h"

namespace halvex::tray {

struct TRemoteForm {
  std::unique_ptr<platform::Form> form;
};

}  // namespace halvex::tray
