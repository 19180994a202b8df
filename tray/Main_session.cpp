// The main form's reactions to the device library's messages and to the system's session and power
// messages.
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
    uint8_t previous = link().DeviceId.exchange(id);
    if (previous != 0 && previous != id) library_.Close8317(previous);
    library_.Open8317(id);
    library_.SetApTimeOut(10000);
    library_.FreeTxRxQueue(id);
  }
  if (ExtractXmlValue(info, "klydrive", &value) && value.size() == 2) {
    // Slot 1's drive takes the vendor commands. A handle from an earlier arrival is replaced.
    drive_.DriveHandle.reset();
    uint32_t error = 0;
    drive_.DriveHandle = pc_.drives().OpenRawDrive(value[1], &error);
    if (drive_.DriveHandle) {
      nKMS->SetEnabled(true);
      SW_A->SetEnabled(true);
      SW_KVM->SetEnabled(true);
    }
    // Without the drive the query reports "Error!!! Can't Remote Control." (once, for both).
    QueryDeviceInfo();
    SendPipSwitch(nPIP->Visible());
  }
  SetTrayIndex(tray_icon::kCableReady);
}

void TKVMForm::OnDeviceStatus(uintptr_t status) {
  switch (status) {
    case KLYDLL_STATUS_LINK_UP:
      screen_.command().Stop();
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
        drive_.DriveHandle.reset();
        DropLinkState(LinkDrop::kLinkLost);
        SW_A->SetEnabled(false);
        SW_KVM->SetEnabled(false);
        if (link().DeviceId.load() != 0) library_.Close8317(link().DeviceId.load());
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

intptr_t TKVMForm::OnQueryEndSession() {
  form_->Close();  // runs FormClose, which ends the message loop
  return 1;
}

void TKVMForm::OnPowerBroadcast(uintptr_t event) {
  if (event == platform::power_event::kQuerySuspend) {
    if (link().LinkUp.load()) {
      PostLinkMessage(messages::SuspendQuery());
      pc_.clock().Sleep(1000);
    }
  } else if (event == platform::power_event::kSuspend) {
    if (TrayIndex() == tray_icon::kKmSharing && !km_.MouseHideVisible()) {
      PostLinkMessage(EncodePeerSuspending());
      pc_.clock().Sleep(1000);
      SetTrayIndex(tray_icon::kCableReady);
    }
  }
}

void TKVMForm::RestartSelf() {
  // Once only: a handler that fails twice must not start two new instances.
  if (restart_requested_.exchange(true)) return;
  pc_.instance().RestartSelf();
  pc_.ui().Quit(0);
}

}  // namespace halvex::tray
