// The tray icon's menu and click actions.
#include "platform/ui_dpi.h"
#include "tray/Main.h"

#include <utility>

#include "tray/Main_form_resource.h"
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
  program_.Mode.store(program_mode::kPip);
  km_.PipChosen();
  program_.SetPipControl(false);
  SetTrayIndex(tray_icon::kBusy);
  if (screen_.ViewerVisible()) {
    screen_.CloseViewer();
    SetTrayIndex(tray_icon::kPip);
    return;
  }
  screen_.StopStream();
  if (link().LinkUp.load()) {
    SendPipSwitch(false);
    PostLinkMessage(messages::OpenPip());
  }
  SetTrayIndex(tray_icon::kPip);
  screen_.ShowViewerModal();
}

void TKVMForm::nKMSClick() {
  if (km_.TakeWakePeerPending()) SendWakeUp();
  program_.Mode.store(program_mode::kKmSwitch);
  SetTrayIndex(tray_icon::kKmSharing);
  bool linked = link().LinkUp.load();
  km_.StartFromMenu(linked);
  if (linked) {
    PostLinkMessage(messages::StartKmSwitch());
    screen_.CloseViewer();
  }
}

void TKVMForm::nExitClick() {
  if (TrayIndex() != tray_icon::kNoCable) library_.FreeTxRxQueue(link().DeviceId.load());
  form_->Close();
}

void TKVMForm::SCRTrayIconClick() {
  if (std::exchange(skip_click_after_double_, false) &&
      pc_.clock().NowMs() - double_click_at_ms_ <= kDoubleClickUpMs)
    return;
  program_.SetPipControl(false);
  if (TrayIconSwitch) {
    if (TrayIndex() == tray_icon::kPip) {
      screen_.CloseViewer();
      SW_KVMClick();
    }
  } else if (TrayIndex() == tray_icon::kPip) {
    nPIPClick();
  }
  if (TrayIndex() != tray_icon::kNoCable) {
    TrayClickCount = 0;
    return;
  }
  // The About window: the upper left part from the 11th click on, the whole form from the 31st.
  // One resize to the size the click ends at: the small size on the way to the whole form would
  // only flicker, and under a window manager its late answer can undo the resize that follows.
  if (TrayClickCount >= 30) {
    ShowAbout(kvm_form::kFullWidth, kvm_form::kFullHeight);
    TrayClickCount = 30;
  } else if (TrayClickCount >= 10) {
    ShowAbout(kvm_form::kSmallWidth, kvm_form::kSmallHeight);
  }
  ++TrayClickCount;
}

// `width` x `height` in 96-DPI units, as the form resource's sizes.
void TKVMForm::ShowAbout(int32_t width, int32_t height) {
  const int32_t dpi = form_->Dpi();
  width = platform::ScaleForDpi(width, dpi);
  height = platform::ScaleForDpi(height, dpi);
  platform::Bounds b = form_->GetBounds();
  if (b.width != width || b.height != height) form_->SetBounds({b.left, b.top, width, height});
  form_->Show();
}

void TKVMForm::SCRTrayIconDblClick() {
  // At the PIP index the double click is one gesture; elsewhere (the About window's count) the user's
  // second press still counts as a click.
  skip_click_after_double_ = TrayIndex() == tray_icon::kPip;
  double_click_at_ms_ = pc_.clock().NowMs();
  if (TrayIconSwitch && TrayIndex() == tray_icon::kPip) {
    screen_.CloseViewer();
    SW_KVMAClick();
  }
}

}  // namespace halvex::tray
