// The main form's reactions to the device library's messages and to the system's session and power
// messages.
#include <cstdlib>
#include <vector>

#include "tray/Main.h"

namespace halvex::tray {

void TKVMForm::OnDeviceArrival() {
  // The input hooks of keyboard/mouse sharing are installed here once they exist.
  std::vector<char> buffer(10240, 0);
  library_.ReadDeviceInfo(buffer.data(), static_cast<int32_t>(buffer.size()));
  buffer.back() = 0;  // the text ends inside the buffer whatever the library wrote
  std::string info(buffer.data());

  std::string value;
  if (ExtractXmlValue(info, "klydevid", &value)) {
    uint8_t id = static_cast<uint8_t>(std::strtoul(value.c_str(), nullptr, 10));
    link_.DeviceId.store(id);
    library_.Open8317(id);
    library_.SetApTimeOut(10000);
    library_.FreeTxRxQueue(id);
  }
  if (ExtractXmlValue(info, "klydrive", &value) && value.size() == 2) {
    // Slot 1's drive takes the vendor commands. A handle from an earlier arrival is replaced.
    DriveHandle.reset();
    uint32_t error = 0;
    DriveHandle = pc_.drives.OpenRawDrive(value[1], &error);
    if (!DriveHandle) {
      ShowMessage(kCantRemoteControl);
    } else {
      nKMS->SetEnabled(true);
      SW_A->SetEnabled(true);
      SW_KVM->SetEnabled(true);
    }
    QueryDeviceInfo();
    SendPipSwitch(nPIP->Visible());
  }
  SetTrayIndex(tray_icon::kCableReady);
}

void TKVMForm::OnDeviceStatus(uintptr_t status) {
  switch (status) {
    case 1:
      ScrThread->ScrCommand.store(scr_command::kStopped);
      link_.FilesQueued.store(0);
      link_.ClipboardPending.store(false);
      MemThread->MarkSlotEmpty();
      link_.ResetTransmitAndReceive();
      link_.SyncNeeded.store(true);
      RxThread->Resume();
      break;
    case 2:
      library_.FreeTxRxQueue(link_.DeviceId.load());
      SendPipSwitch(nPIP->Visible());
      library_.FreeTxRxQueue(link_.DeviceId.load());
      SetTrayIndex(tray_icon::kCableReady);
      if (link_.LinkUp.load()) LinkTeardown();
      break;
    case 3:
      SetTrayIndex(tray_icon::kNoCable);
      nKMS->SetEnabled(false);
      if (link_.LinkUp.load()) {
        LinkTeardown();
        SW_A->SetEnabled(false);
        SW_KVM->SetEnabled(false);
        if (link_.DeviceId.load() != 0) library_.Close8317(link_.DeviceId.load());
      }
      break;
    case 7:
    case 9:
      ShowMessage(kUsb11);
      break;
    default:
      break;
  }
}

void TKVMForm::LinkTeardown() {
  nPIP->SetEnabled(false);
  SCRForm.KmArmed.store(false);
  SCRForm.EdgeEntering.store(false);
  SCRForm.EdgeSwitching.store(false);
  SCRForm.KmOnPeer.store(false);
  pc_.clock.Sleep(100);
  link_.LinkUp.store(false);
  link_.SyncNeeded.store(false);
  link_.PipImageValid.store(false);
  pc_.clock.Sleep(100);
  CloseLinkWindowsAndFiles();
}

intptr_t TKVMForm::OnQueryEndSession() {
  form_->Close();  // runs FormClose, which ends the message loop
  return 1;
}

void TKVMForm::OnPowerBroadcast(uintptr_t event) {
  if (event == platform::power_event::kQuerySuspend) {
    if (link_.LinkUp.load()) {
      PostLinkMessage(messages::SuspendQuery());
      pc_.clock.Sleep(1000);
    }
  } else if (event == platform::power_event::kSuspend) {
    if (TrayIndex() == tray_icon::kKmSharing && !MouseHide.form->Visible()) {
      PostLinkMessage(EncodePeerSuspending());
      pc_.clock.Sleep(1000);
      SetTrayIndex(tray_icon::kCableReady);
    }
  }
}

void TKVMForm::RestartSelf() {
  // Once only: a handler that fails twice must not start two new instances.
  if (restart_requested_.exchange(true)) return;
  pc_.instance.RestartSelf();
  pc_.ui.Quit(0);
}

}  // namespace halvex::tray
