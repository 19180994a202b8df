// The tray icon's menu and click actions.
#include "tray/Main.h"
#include "tray/vendor_request.h"

namespace halvex::tray {

void TKVMForm::SW_KVMClick() {
  SendSwitchCommand(switch_argument::kKvm);
}
void TKVMForm::SW_AClick() {
  SendSwitchCommand(switch_argument::kAudio);
}
void TKVMForm::SW_KVMAClick() {
  SendSwitchCommand(switch_argument::kKvmOnly);
}

void TKVMForm::nPIPClick() {
  Mode.store(1);
  SCRForm.KmArmed.store(false);
  SCRForm.PipControl.store(false);
  SetTrayIndex(tray_icon::kBusy);
  if (SCRForm.form->Visible()) {
    SCRForm.form->Close();
    SetTrayIndex(tray_icon::kPip);
    return;
  }
  ScrThread->ScrCommand.store(scr_command::kStopped);
  if (link_.LinkUp.load()) {
    SendPipSwitch(false);
    PostLinkMessage(messages::OpenPip());
  }
  SetTrayIndex(tray_icon::kPip);
  SCRForm.form->ShowModal();
}

void TKVMForm::nKMSClick() {
  if (WakePeerPending.load()) {
    SendWakeUp();
    WakePeerPending.store(false);
  }
  Mode.store(2);
  SetTrayIndex(tray_icon::kKmSharing);
  SCRForm.KmArmed.store(true);
  SCRForm.PipControl.store(false);
  if (link_.LinkUp.load()) {
    PostLinkMessage(messages::StartKmSwitch());
    ClosePipViewer();
    return;
  }
  // No peer program: this PC's input goes to the other PC through the cable until Shift+Esc.
  SCRForm.KmArmed.store(true);
  SCRForm.KmOnPeer.store(true);
  MouseHide.form->Show();
  RemoteForm.form->Show();
}

void TKVMForm::nExitClick() {
  if (TrayIndex() != tray_icon::kNoCable) library_.FreeTxRxQueue(link_.DeviceId.load());
  form_->Close();
}

void TKVMForm::SCRTrayIconClick() {
  SCRForm.PipControl.store(false);
  if (TrayIconSwitch) {
    if (TrayIndex() == tray_icon::kPip) {
      ClosePipViewer();
      SW_KVMClick();
    }
  } else if (TrayIndex() == tray_icon::kPip) {
    nPIPClick();
  }
  if (TrayIndex() != tray_icon::kNoCable) {
    TrayClickCount = 0;
    return;
  }
  if (TrayClickCount >= 10) {
    platform::Bounds b = form_->GetBounds();
    form_->SetBounds({b.left, b.top, 220, 160});
    form_->Show();
  }
  if (TrayClickCount >= 30) {
    platform::Bounds b = form_->GetBounds();
    form_->SetBounds({b.left, b.top, 500, 340});
    form_->Show();
    TrayClickCount = 30;
  }
  ++TrayClickCount;
}

void TKVMForm::SCRTrayIconDblClick() {
  if (TrayIconSwitch && TrayIndex() == tray_icon::kPip) {
    ClosePipViewer();
    SW_KVMAClick();
  }
}

}  // namespace halvex::tray
