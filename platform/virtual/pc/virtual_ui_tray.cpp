// The shell's side of the virtual PC's tray icons: adding them, refusing adds while busy and trying
// again every second, and a restart that takes them all away until its "TaskbarCreated".
#include "platform/virtual/pc/virtual_ui_tray.h"

namespace halvex::platform {

std::unique_ptr<TrayIcon> VirtualUi::CreateTrayIcon(const std::string& hint) {
  std::unique_ptr<VirtualTrayIcon> tray;
  bool refused = false;
  {
    std::lock_guard lock(state_mutex_);
    tray = std::make_unique<VirtualTrayIcon>(*this, hint);
    trays_.push_back(tray.get());
    refused = !AddToShellLocked(*tray);
  }
  if (refused) tray_retry_->SetEnabled(true);
  return tray;
}

bool VirtualUi::AddToShellLocked(VirtualTrayIcon& tray) {
  if (!tray.WantsShellLocked()) return true;
  if (!shell_up_) return true;  // no shell to refuse: the "TaskbarCreated" of its start adds it
  if (shell_refusals_ > 0) {
    --shell_refusals_;
    return false;
  }
  tray.EnterShellLocked();
  return true;
}

void VirtualUi::RetryTrayAdds() {
  bool refused = false;
  {
    std::lock_guard lock(state_mutex_);
    for (VirtualTrayIcon* tray : trays_) refused |= !AddToShellLocked(*tray);
  }
  tray_retry_->SetEnabled(refused);
}

void VirtualUi::RestartShell(uint32_t down_ms) {
  {
    std::lock_guard lock(state_mutex_);
    shell_up_ = false;
    for (VirtualTrayIcon* tray : trays_) tray->LeaveShellLocked();
  }
  if (down_ms > 0) clock_.Sleep(down_ms);
  {
    std::lock_guard lock(state_mutex_);
    shell_up_ = true;
  }
  // "TaskbarCreated" reaches the program's windows on its UI thread, where its icons are added again.
  tasks_.Post([this] { RetryTrayAdds(); });
}

void VirtualUi::RefuseTrayAdds(int count) {
  std::lock_guard lock(state_mutex_);
  shell_refusals_ = count;
}

VirtualTrayIcon* VirtualUi::FirstTray() const {
  return trays_.empty() ? nullptr : trays_.front();
}

std::optional<TraySnapshot> VirtualUi::Tray() const {
  std::lock_guard lock(state_mutex_);
  VirtualTrayIcon* tray = FirstTray();
  if (!tray) return std::nullopt;
  return tray->SnapshotLocked();
}

}  // namespace halvex::platform
