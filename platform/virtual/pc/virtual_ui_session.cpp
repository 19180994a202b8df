// Session changes on the virtual PC: the windows that watch them get kSessionChange when the control
// side locks or unlocks the session.
#include <algorithm>

#include "platform/virtual/pc/virtual_ui.h"

namespace halvex::platform {

bool VirtualUi::WatchSessionChanges(WindowHandle window) {
  std::lock_guard lock(state_mutex_);
  if (std::find(session_watchers_.begin(), session_watchers_.end(), window) == session_watchers_.end())
    session_watchers_.push_back(window);
  return true;
}

int VirtualUi::NotifySessionChange(uintptr_t event) {
  std::vector<WindowHandle> watchers;
  {
    std::lock_guard lock(state_mutex_);
    watchers = session_watchers_;
  }
  int posted = 0;
  for (WindowHandle window : watchers)
    posted += PostWindowMessage(window, window_message::kSessionChange, event, 0) ? 1 : 0;
  return posted;
}

}  // namespace halvex::platform
