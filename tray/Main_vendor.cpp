// The main form's vendor commands on the cable's drive.
#include <cstdio>

#include "tray/Main.h"
#include "tray/vendor_request.h"

namespace halvex::tray {

bool TKVMForm::SendVendorCommand(uint8_t argument) {
  uint8_t none = 0;
  return VendorRequestDone(drive_.DriveHandle->PassThrough(SwitchCommandRequest(argument), {&none, 0}));
}

void TKVMForm::SendSwitchCommand(uint8_t argument) {
  screen_.CloseViewer();
  if (!drive_.DriveHandle) return;
  if (!SendVendorCommand(argument)) {
    SetTrayIndex(tray_icon::kBusy);
    RestartSelf();
  }
}

void TKVMForm::SendPipSwitch(bool on) {
  if (!PipSwitchOff) return;
  SendSwitchCommand(on ? switch_argument::kPipOn : switch_argument::kPipOff);
}

void TKVMForm::SendWakeUp() {
  if (!drive_.DriveHandle) return;
  if (!SendVendorCommand(switch_argument::kWakeUp)) ShowMessage(kCantWakeUp);
}

void TKVMForm::QueryDeviceInfo() {
  // Without an open drive there is nothing a restart would mend: a drive that cannot be opened stays
  // so, and "Info" is reachable only without a cable. Restarting then would only repeat forever.
  if (!drive_.DriveHandle) {
    ShowMessage(kCantRemoteControl);
    return;
  }
  std::array<uint8_t, kQueryReplySize> reply{};
  if (!VendorRequestDone(drive_.DriveHandle->PassThrough(DeviceQueryRequest(), reply))) {
    SetTrayIndex(tray_icon::kBusy);
    RestartSelf();
    return;
  }
  drive_.PeerSide.store((reply[5] & 3) == 1 ? 1 : 2);
  char text[8];
  for (int i = 0; i < 6; ++i) {
    std::snprintf(text, sizeof text, i < 2 ? "%02x" : "0x%02x", reply[i]);
    labels_[i]->SetText(text);
  }
}

}  // namespace halvex::tray
