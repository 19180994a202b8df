// Work-guards facet: what a program holds while work runs that must not be cut (a firmware update): the
// PC kept from sleeping, and the end of the session held with a reason the system shows the user.
// Contract for every backend:
//  - KeepAwake keeps the system from sleeping on its idle timer until the hold is destroyed (a sleep the
//    user asks for still happens). The hold belongs to the calling thread, as a thread's execution state
//    does on Windows: destroy it on that thread; destroying one ends every hold of that thread.
//  - HoldSessionEnd gives `window` a reason for the system's shutdown screen until the hold is destroyed.
//    It holds nothing by itself: the window must also answer the session-end query with 0. It is made on
//    the window's own thread (elsewhere, or for a window that does not exist, it fails: null).
#pragma once

#include <memory>
#include <string>

#include "platform/ui.h"

namespace halvex::platform {

class WorkGuard {
 public:
  virtual ~WorkGuard() = default;
};

class WorkGuards {
 public:
  virtual ~WorkGuards() = default;
  virtual std::unique_ptr<WorkGuard> KeepAwake() = 0;
  virtual std::unique_ptr<WorkGuard> HoldSessionEnd(WindowHandle window, const std::string& reason) = 0;
};

}  // namespace halvex::platform
