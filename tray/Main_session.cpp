// The main form's reactions to the device library's messages and to the system's session messages.
#include <cstdlib>
#include <vector>

#include "tray/Main.h"

namespace halvex::tray {

void TKVMForm::OnDeviceArrival() {
  km_.InstallInputHooks();
  std::vector<char> buffer(10240, 0);
  library_.ReadDeviceInfo(buffer.data(), static_cast<int32_t>(buffer.size()));
  buffer.back() = 0;  // the text ends inside the buffer whatever the library wrote
  std::string info(buffer.data());

  std::string value;
  if (ExtractXmlValue(info, "klydevid", &value)) {
    uint8_t id = static_cast<uint8_t>(std::strtoul(value.c_str(), nullptr, 10));
    // A cable plugged in again has a new id. The channel of the old one (lost while the link was
    // down, so still open) would idle on forever.
    if (open_channel_ != id) ForgetCable();
    link().DeviceId.store(id);
    library_.Open8317(id);
    open_channel_ = id;
    library_.SetApTimeOut(10000);
    library_.FreeTxRxQueue(id);
  } else {
    // The cable went again (or failed its check) before it could be read: nothing is there, and the
    // icon must not say a cable is ready.
    return;
  }
  const bool drives_listed = ExtractXmlValue(info, "klydrive", &value);
  if (drives_listed && value.size() == 2) {
    // Slot 1's drive takes the vendor commands. A handle from an earlier arrival is replaced.
    drive_.Close();
    uint32_t error = 0;
    drive_.Letter = value[1];
    drive_.SetHandle(pc_.drives().OpenRawDrive(value[1], &error));
    drive_.RightsMissing.store(!drive_.DriveHandle && error == platform::win_error::kAccessDenied);
    if (drive_.DriveHandle) WatchDriveRemoval();
    if (drive_.DriveHandle) {
      nKMS->SetEnabled(true);
      SW_A->SetEnabled(true);
      SW_KVM->SetEnabled(true);
    }
    if (drive_.RightsMissing.load()) {
      TellRightsMissing();
    } else {
      // Without the drive the query reports "Error!!! Can't Remote Control." (once, for both).
      QueryDeviceInfo();
      SendPipSwitch(nPIP->Visible());
    }
  } else if (drives_listed && value.size() == 1) {
    // Without the rights to open its drives the library lists only the cable's disk (the file
    // channel lives there; its CD-ROM unit cannot be asked): the drive that would take the vendor
    // commands is missing for the same reason, which the user is to learn.
    uint32_t error = 0;
    const bool opens = pc_.drives().OpenRawDrive(value[0], &error) != nullptr;
    drive_.RightsMissing.store(!opens && error == platform::win_error::kAccessDenied);
    if (drive_.RightsMissing.load()) TellRightsMissing();
  }
  SetTrayIndex(tray_icon::kCableReady);
}

void TKVMForm::WatchDriveRemoval() {
  platform::RemovalEvents events;
  // The system waits while the handle closes on the UI thread (the report worker takes it under the
  // drive's lock); the library closes its own, and its status 3 takes the link down.
  events.query_remove = [this] { OnUi([this] { drive_.CloseHandle(); }); };
  events.query_remove_failed = [this] {
    OnUi([this] {
      if (!drive_.DriveHandle && drive_.Letter != 0)
        drive_.SetHandle(pc_.drives().OpenRawDrive(drive_.Letter, nullptr));
    });
  };
  drive_.Watch = pc_.drives().WatchRemoval(drive_.Letter, std::move(events));
}

void TKVMForm::OnDeviceRemoval() {
  // Told for any drive that went; whether it was the cable's, the library's list says.
  const uint8_t id = link().DeviceId.load();
  if (id == 0 || TrayIndex() == tray_icon::kNoCable) return;
  std::vector<char> buffer(10240, 0);
  library_.ReadDeviceInfo(buffer.data(), static_cast<int32_t>(buffer.size()));
  buffer.back() = 0;
  std::string info(buffer.data());
  for (size_t at = info.find("<klydevid>"); at != std::string::npos; at = info.find("<klydevid>", at + 1)) {
    if (static_cast<uint8_t>(std::strtoul(info.c_str() + at + 10, nullptr, 10)) == id) return;
  }
  OnDeviceStatus(KLYDLL_STATUS_DEVICE_LOST);
}

void TKVMForm::TellRightsMissing() {
  // Nothing a restart could mend, and nothing broken: the user is told once what is missing.
  if (!rights_told_) ShowMessage(kNeedsAdministrator);
  rights_told_ = true;
}

void TKVMForm::OnDeviceStatus(uintptr_t status) {
  switch (status) {
    case KLYDLL_STATUS_LINK_UP:
      screen_.StopStream();
      files_.OnLinkUp();
      link_.StartSync();
      break;
    case KLYDLL_STATUS_LINK_DOWN:
      library_.FreeTxRxQueue(link().DeviceId.load());
      SendPipSwitch(nPIP->Visible());
      library_.FreeTxRxQueue(link().DeviceId.load());
      SetTrayIndex(tray_icon::kCableReady);
      if (link().LinkUp.load()) DropLinkState(LinkDrop::kLinkLost);
      break;
    case KLYDLL_STATUS_DEVICE_LOST:
      SetTrayIndex(tray_icon::kNoCable);
      nKMS->SetEnabled(false);
      if (link().LinkUp.load()) {
        // The drive went with the cable. Kept, it would take the teardown's switch commands (the
        // viewer's and the transfer window's close) and fail them, and a failed one restarts the
        // program; the next arrival opens the drive afresh.
        drive_.Close();
        DropLinkState(LinkDrop::kLinkLost);
        SW_A->SetEnabled(false);
        SW_KVM->SetEnabled(false);
        ForgetCable();
      }
      break;
    case KLYDLL_STATUS_DATA_RECEIVED:
      // The receive thread waits for it once the library's queue is empty.
      link().Changed.Ring(waiter::Bit(waiter::kReceive));
      break;
    case KLYDLL_STATUS_OPENED_USB1:
    case KLYDLL_STATUS_LINK_UP_USB1:
      ShowMessage(kUsb11);
      break;
    default:
      break;
  }
}

// The program stays until the session truly ends: another program may still refuse, and the user
// cancel the shutdown.
intptr_t TKVMForm::OnQueryEndSession() {
  return 1;
}

// Windows may end the process as soon as this returns, so the close steps run here; their waits stay
// well inside the time Windows allows (platform::kSessionEndAllowanceMs): two goodbye drains of
// kGoodbyeDrainMs and the teardown's two 100 ms pauses.
void TKVMForm::OnEndSession(bool ending) {
  static_assert(2 * kGoodbyeDrainMs + 200 < platform::kSessionEndAllowanceMs / 2);
  if (ending) form_->Close();  // runs FormClose, which ends the message loop
}

void TKVMForm::RestartSelf() {
  // Once only: a handler that fails twice must not start two new instances.
  if (restart_requested_.exchange(true)) return;
  pc_.instance().RestartSelf();
  pc_.ui().Quit(0);
}

}  // namespace halvex::tray
