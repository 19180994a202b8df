#include "platform/virtual/pc/virtual_work_guards.h"

#include <algorithm>

namespace halvex::platform {

class VirtualAwakeHold : public WorkGuard {
 public:
  VirtualAwakeHold(VirtualWorkGuards& guards, std::thread::id holder) : guards_(guards), holder_(holder) {}
  ~VirtualAwakeHold() override {
    // Windows clears the execution state of the thread that makes the call, not the holder's.
    if (std::this_thread::get_id() == holder_) guards_.ReleaseAwake(holder_);
  }

 private:
  VirtualWorkGuards& guards_;
  std::thread::id holder_;
};

class VirtualSessionEndHold : public WorkGuard {
 public:
  VirtualSessionEndHold(VirtualWorkGuards& guards, WindowHandle window) : guards_(guards), window_(window) {}
  ~VirtualSessionEndHold() override { guards_.ReleaseSessionEnd(window_); }

 private:
  VirtualWorkGuards& guards_;
  WindowHandle window_;
};

std::unique_ptr<WorkGuard> VirtualWorkGuards::KeepAwake() {
  std::thread::id holder = std::this_thread::get_id();
  std::lock_guard lock(mutex_);
  ++awake_[holder];
  return std::make_unique<VirtualAwakeHold>(*this, holder);
}

std::unique_ptr<WorkGuard> VirtualWorkGuards::HoldSessionEnd(WindowHandle window, const std::string& reason) {
  // Every form belongs to the UI thread here.
  std::vector<FormSnapshot> forms = ui_.Forms();
  bool exists =
      std::any_of(forms.begin(), forms.end(), [&](const FormSnapshot& f) { return f.handle == window; });
  if (!exists || !ui_.IsUiThread()) return nullptr;
  std::lock_guard lock(mutex_);
  session_end_reasons_[window] = reason;  // a second reason replaces the first, as on Windows
  return std::make_unique<VirtualSessionEndHold>(*this, window);
}

void VirtualWorkGuards::ReleaseAwake(std::thread::id holder) {
  std::lock_guard lock(mutex_);
  // One call with the continuous flag alone ends the thread's state, however often it was set.
  awake_.erase(holder);
}

void VirtualWorkGuards::ReleaseSessionEnd(WindowHandle window) {
  std::lock_guard lock(mutex_);
  session_end_reasons_.erase(window);
}

size_t VirtualWorkGuards::ThreadsKeepingAwake() const {
  std::lock_guard lock(mutex_);
  return awake_.size();
}

std::optional<std::string> VirtualWorkGuards::SessionEndReason(WindowHandle window) const {
  std::lock_guard lock(mutex_);
  auto found = session_end_reasons_.find(window);
  if (found == session_end_reasons_.end()) return std::nullopt;
  return found->second;
}

}  // namespace halvex::platform
