// The virtual PC's UI object: its forms, the screen they are placed on and its DPI, and the control
// side's snapshots of them. The loop and timers, the tray, message boxes, broadcasts, session changes
// and the scripted user are in the virtual_ui_*.cpp files beside it.
#include "platform/virtual/pc/virtual_ui.h"

#include "platform/ui_dpi.h"
#include "platform/virtual/pc/virtual_ui_form.h"
#include "platform/virtual/pc/virtual_ui_tray.h"

namespace halvex::platform {

// The constructing thread is noted as the home thread; forms_thread_ is set apart from it, by
// CreateForm. The timer has a 1000 ms interval and retries tray adds.
VirtualUi::VirtualUi(Clock& clock, TimerTick timer_tick)
    : clock_(clock), timer_tick_(timer_tick), home_thread_(std::this_thread::get_id()) {
  tray_retry_ = CreateTimer(1000, [this] { RetryTrayAdds(); });
}

VirtualUi::~VirtualUi() {
  // Posted tasks such as the one in ChangeDpi hold this, so the queue is closed before any member
  // goes.
  tasks_.Close();
}

void VirtualUi::SetMonitors(std::vector<Bounds> monitors) {
  // An empty list is ignored and the former monitors stay.
  if (monitors.empty()) return;
  std::lock_guard lock(state_mutex_);
  monitors_ = std::move(monitors);
}

// Only stores the value; ChangeDpi also tells the forms.
void VirtualUi::SetDpi(int32_t dpi) {
  std::lock_guard lock(state_mutex_);
  dpi_ = dpi > 0 ? dpi : kBaseDpi;
}

std::vector<Bounds> VirtualUi::Monitors() {
  std::lock_guard lock(state_mutex_);
  return monitors_;
}

bool VirtualUi::ChangeDpi(int32_t dpi) {
  // Refused here, since SetDpi would quietly store kBaseDpi while the forms were told the bad
  // value.
  if (dpi <= 0) return false;
  SetDpi(dpi);
  // Each form hears of it as a window hears WM_DPICHANGED: its handler first, then the default step.
  return tasks_.Post([this, dpi] {
    // Handles are collected, not pointers: one form's handler may destroy another form, which the
    // search below then skips.
    std::vector<WindowHandle> handles;
    {
      std::lock_guard lock(state_mutex_);
      for (VirtualForm* form : forms_) handles.push_back(form->Handle());
    }
    for (WindowHandle handle : handles) {
      VirtualForm* form = nullptr;
      MessageHandler handler;
      Bounds suggested;
      {
        // The lock covers only the lookup and the copies. The handler runs without it, so it may
        // call UI methods that lock state_mutex_ themselves.
        std::lock_guard lock(state_mutex_);
        for (VirtualForm* candidate : forms_) {
          if (candidate->Handle() == handle) form = candidate;
        }
        if (!form) continue;
        handler = form->HandlerLocked();
        suggested = form->SuggestedBoundsLocked(dpi);
      }
      intptr_t result = 0;
      // As in Windows, both words of the first parameter carry the DPI: 144 gives 0x00900090. The
      // second is 0, so the handler does not get the suggested bounds.
      WindowMessage message{window_message::kDpiChanged, static_cast<uintptr_t>(dpi) * 0x10001u, 0};
      // A handler that returns true has dealt with the change, and the default resize is left out.
      if (handler && handler(message, &result)) continue;
      form->ApplyDpi(dpi, suggested);
    }
  });
}

std::unique_ptr<Form> VirtualUi::CreateForm(const std::string& name, const std::string& caption,
                                            const Bounds& bounds) {
  std::lock_guard lock(state_mutex_);
  WindowHandle handle = next_handle_;
  next_handle_ += 0x10;
  auto form = std::make_unique<VirtualForm>(*this, handle, name, caption, bounds);
  // The first form in the list owns the later ones. This and the thread note below must come
  // before push_back, while an empty list still marks the first form.
  if (!forms_.empty()) form->owner_ = forms_.front()->Name();
  if (forms_.empty()) forms_thread_.store(std::this_thread::get_id());
  // The list holds a bare pointer; the caller owns the form.
  forms_.push_back(form.get());
  return form;
}

// Call with state_mutex_ held. If two forms share a name, the earlier one in the list is found.
VirtualForm* VirtualUi::FormByName(const std::string& name) const {
  for (VirtualForm* form : forms_) {
    if (form->Name() == name) return form;
  }
  return nullptr;
}

std::vector<FormSnapshot> VirtualUi::Forms() const {
  std::lock_guard lock(state_mutex_);
  std::vector<FormSnapshot> forms;
  for (VirtualForm* form : forms_) forms.push_back(form->SnapshotLocked());
  return forms;
}

std::optional<FormSnapshot> VirtualUi::FindForm(const std::string& name) const {
  std::lock_guard lock(state_mutex_);
  VirtualForm* form = FormByName(name);
  if (!form) return std::nullopt;
  return form->SnapshotLocked();
}

std::optional<ImageSnapshot> VirtualUi::FindImage(const std::string& form_name,
                                                  const std::string& image) const {
  std::lock_guard lock(state_mutex_);
  VirtualForm* form = FormByName(form_name);
  // A missing form and a missing image both end in an empty result.
  VirtualImage* found = form ? form->FindImageLocked(image) : nullptr;
  if (!found) return std::nullopt;
  // The size beside the bitmap is the form's client area, which need not match the bitmap's own
  // size.
  Bounds client = form->ClientBoundsLocked();
  return ImageSnapshot{found->Bitmap().Snapshot(), client.width, client.height, found->Repaints()};
}

}  // namespace halvex::platform
