// The system's broadcasts on the virtual PC: a message sent to every form (session end, power events),
// and the suspend and resume registrations a Modern Standby PC sends its power events to alone.
#include "platform/virtual/pc/virtual_ui.h"
#include "platform/virtual/pc/virtual_ui_form.h"

namespace halvex::platform {

std::unique_ptr<Registration> VirtualUi::RegisterSuspendResumeNotification(WindowHandle window) {
  class Registered : public Registration {
   public:
    Registered(VirtualUi& ui, WindowHandle window) : ui_(ui), window_(window) {}
    ~Registered() override {
      std::lock_guard lock(ui_.state_mutex_);
      ui_.suspend_resume_windows_.erase(ui_.suspend_resume_windows_.find(window_));
    }

   private:
    VirtualUi& ui_;
    const WindowHandle window_;
  };
  std::lock_guard lock(state_mutex_);
  suspend_resume_windows_.insert(window);
  return std::make_unique<Registered>(*this, window);
}

std::optional<std::vector<std::pair<std::string, intptr_t>>> VirtualUi::Broadcast(
    uint32_t message, uintptr_t wparam, intptr_t lparam, uint32_t timeout_ms, bool registered_only) {
  auto answers = std::make_shared<std::vector<std::pair<std::string, intptr_t>>>();
  auto send = [this, answers, message, wparam, lparam, registered_only] {
    std::vector<std::pair<std::string, WindowHandle>> targets;
    {
      std::lock_guard lock(state_mutex_);
      for (VirtualForm* form : forms_) {
        if (!registered_only || suspend_resume_windows_.count(form->Handle()))
          targets.emplace_back(form->Name(), form->Handle());
      }
    }
    for (const auto& [name, handle] : targets) {
      intptr_t result = 0;
      Dispatch(handle, WindowMessage{message, wparam, lparam}, &result);
      answers->emplace_back(name, result);
    }
  };
  if (IsUiThread()) {
    send();
    return *answers;
  }
  if (tasks_.Call(send, timeout_ms) != UiTaskQueue::CallResult::kDone) return std::nullopt;
  return *answers;
}

}  // namespace halvex::platform
