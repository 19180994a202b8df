// Work-guards facet on Windows: SetThreadExecutionState and ShutdownBlockReasonCreate.
#pragma once

#include "platform/work_guards.h"

namespace halvex::platform {

class Win32WorkGuards : public WorkGuards {
 public:
  std::unique_ptr<WorkGuard> KeepAwake() override;
  std::unique_ptr<WorkGuard> HoldSessionEnd(WindowHandle window, const std::string& reason) override;
};

}  // namespace halvex::platform
