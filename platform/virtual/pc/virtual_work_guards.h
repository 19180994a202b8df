// Work-guards facet on the virtual PC: the holds are noted, for the control interface and tests to read.
// As on Windows, the execution state is per thread (a hold destroyed on another thread releases nothing)
// and a session-end reason is only taken on the thread of an existing window.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/virtual/pc/virtual_ui.h"
#include "platform/work_guards.h"

namespace halvex::platform {

class VirtualWorkGuards : public WorkGuards {
 public:
  explicit VirtualWorkGuards(VirtualUi& ui) : ui_(ui) {}
  std::unique_ptr<WorkGuard> KeepAwake() override;
  std::unique_ptr<WorkGuard> HoldSessionEnd(WindowHandle window, const std::string& reason) override;

  // --- the virtual PC's side; any thread ---
  // How many threads keep the system from sleeping now.
  size_t ThreadsKeepingAwake() const;
  // The reason `window` gave for holding the session's end, if it holds one now.
  std::optional<std::string> SessionEndReason(WindowHandle window) const;

 private:
  friend class VirtualAwakeHold;
  friend class VirtualSessionEndHold;
  void ReleaseAwake(std::thread::id holder);
  void ReleaseSessionEnd(WindowHandle window);

  VirtualUi& ui_;
  mutable std::mutex mutex_;
  std::map<std::thread::id, int> awake_;  // holds per thread
  std::map<WindowHandle, std::string> session_end_reasons_;
};

}  // namespace halvex::platform
