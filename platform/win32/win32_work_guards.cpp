#include "platform/win32/win32_work_guards.h"

#include <windows.h>

#include "platform/win32/win32_wide.h"

namespace halvex::platform {
namespace {

class ExecutionStateHold : public WorkGuard {
 public:
  ExecutionStateHold() { SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED); }
  ~ExecutionStateHold() override { SetThreadExecutionState(ES_CONTINUOUS); }
};

class ShutdownBlockReason : public WorkGuard {
 public:
  explicit ShutdownBlockReason(HWND window) : window_(window) {}
  ~ShutdownBlockReason() override { ShutdownBlockReasonDestroy(window_); }

 private:
  HWND window_;
};

}  // namespace

std::unique_ptr<WorkGuard> Win32WorkGuards::KeepAwake() {
  return std::make_unique<ExecutionStateHold>();
}

std::unique_ptr<WorkGuard> Win32WorkGuards::HoldSessionEnd(WindowHandle window, const std::string& reason) {
  HWND hwnd = reinterpret_cast<HWND>(window);
  // Refused for a window of another thread (ERROR_ACCESS_DENIED), as the contract says.
  if (!IsWindow(hwnd) || !ShutdownBlockReasonCreate(hwnd, WideFromUtf8(reason).c_str())) return nullptr;
  return std::make_unique<ShutdownBlockReason>(hwnd);
}

}  // namespace halvex::platform
