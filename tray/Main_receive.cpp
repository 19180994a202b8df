// What the receive thread does with the peer's control messages. Window, menu, tray and clipboard
// steps run on the UI thread while the receive thread waits; input is injected on the receive thread.
#include "tray/Main.h"

namespace halvex::tray {

using platform::key_flag::kExtendedKey;
using platform::key_flag::kKeyUp;

namespace {
constexpr uint8_t kLockScanCode = 0x45;
constexpr uint32_t kJapaneseLcid = 0x0411;
}  // namespace

void TKVMForm::LinkEstablished() {
  link_.LinkUp.store(true);
  nPIP->SetEnabled(true);
  nKMS->SetEnabled(true);
  if (RemoteForm.form->Visible()) {
    RemoteForm.form->Hide();
    PostLinkMessage(messages::RemoteFormLinked());
    return;
  }
  if (TrayIndex() != tray_icon::kCableReady) return;
  if (Mode.load() == 1) {
    ScrThread->ScrCommand.store(scr_command::kStopped);
    SCRForm.KmArmed.store(false);
    SCRForm.KmOnPeer.store(false);
    SCRForm.EdgeSwitching.store(false);
    SetTrayIndex(tray_icon::kPip);
  } else if (Mode.load() == 2) {
    nKMSClick();
  }
}

void TKVMForm::ClipboardText(const ClipboardTextView& message) {
  FileForm.ClipboardFromPeer.store(true);
  if (message.kind != kClipboardKindText) return;
  std::u16string text = Utf16FromBytes(message.text);
  // A clipboard held by another program leaves this text undelivered; nothing else is affected.
  OnUi([&] { pc_.clipboard.SetText(text); });
}

void TKVMForm::TransferDone() {
  PostLinkMessage(EncodeCloseTransferWindow());
  OnUi([this] {
    if (TransferForm.form->Visible()) TransferForm.form->Close();
  });
}

void TKVMForm::CloseTransferWindow() {
  OnUi([this] {
    if (TransferForm.form->Visible()) TransferForm.form->Close();
  });
}

void TKVMForm::PeerSuspending() {
  // Leave remote control: release the keys of Shift+Esc, hand the input back to this PC.
  pc_.input.KeyEvent(platform::virtual_key::kShift, 0, kKeyUp);
  pc_.input.KeyEvent(platform::virtual_key::kEscape, 0, kKeyUp);
  SCRForm.KmOnPeer.store(false);
  SCRForm.EdgeSwitching.store(false);
  OnUi([this] {
    MouseHide.form->Hide();
    RemoteForm.form->Hide();
  });
  WakePeerPending.store(true);
  SetTrayIndex(tray_icon::kCableReady);
}

void TKVMForm::ApplyEdgeEvent(const EdgeEvent& e) {
  if (e.kind == edge_kind::kCrossing) {
    SCRForm.EdgeEntering.store(true);
    SCRForm.KmOnPeer.store(false);
    PostLinkMessage(messages::EdgeAcknowledge());
    SetLockKeys(e.lock_keys);
    platform::ScreenMetrics s = Screen();
    int32_t y = e.vertical * s.height / 255;
    int32_t x = e.left_edge != 0 ? s.width - 12 : 8;
    SetTrayIndex(tray_icon::kKmSharing);
    pc_.input.SetCursorPosition(x, y);
    pc_.clock.Sleep(100);
    OnUi([this] { MouseHide.form->Hide(); });
    SCRForm.EdgeEntering.store(false);
  } else if (e.kind == edge_kind::kAcknowledge) {
    SCRForm.EdgeSwitching.store(false);
    SCRForm.KmOnPeer.store(true);
  }
}

void TKVMForm::ApplyRemoteInput(const RemoteInput& r) {
  using namespace platform::mouse_flag;
  platform::Input& input = pc_.input;
  switch (r.kind) {
    case remote_kind::kWheel:
      input.MouseEvent(kWheel, 0, 0, r.flags != 0 ? 120 : -120);
      break;
    case remote_kind::kMove:
      input.SetCursorPosition(r.x, r.y);
      if (r.flags != 0) input.MouseEvent(r.flags, 0, 0, 0);
      break;
    case remote_kind::kEnter:
      SetLockKeys(r.lock_keys);
      OnUi([this] { MouseHide.form->Hide(); });
      break;
    case remote_kind::kLeave:
      OnUi([this] { MouseHide.form->Show(); });
      ParkCursor();
      break;
    case remote_kind::kDoubleClick:
      for (uint32_t flag : {kLeftDown, kLeftUp, kLeftDown, kLeftUp}) input.MouseEvent(flag, 0, 0, 0);
      break;
    case remote_kind::kButtons:
      if (r.flags != 0) input.MouseEvent(r.flags, 0, 0, 0);
      break;
    default:
      break;
  }
}

void TKVMForm::ApplyPeerState(const PeerState& s) {
  if (s.tray_icon != 0) SetTrayIndex(s.tray_icon);
  if (s.screen_command != 0) {
    if (s.screen_command == scr_command::kRestart) {
      OnUi([this] {
        nPIP->SetEnabled(true);
        ClosePipViewer();
      });
      Mode.store(1);
      SCRForm.KmArmed.store(false);
      SCRForm.KmOnPeer.store(false);
      SCRForm.EdgeSwitching.store(false);
      SCRForm.PipControl.store(false);
      OnUi([this] { MouseHide.form->Hide(); });
    }
    ScrThread->ScrCommand.store(s.screen_command);
  }
  if (s.km_mode == km_mode::kOff) {
    SCRForm.KmArmed.store(false);
    OnUi([this] { MouseHide.form->Hide(); });
  } else if (s.km_mode >= km_mode::kOnParked) {
    Mode.store(2);
    SCRForm.PipControl.store(false);
    OnUi([this] { ClosePipViewer(); });
    ScrThread->ScrCommand.store(scr_command::kStopped);
    bool remote_showing = false;
    OnUi([&] { remote_showing = RemoteForm.form->Visible(); });
    if (remote_showing) {
      OnUi([this] { RemoteForm.form->Hide(); });
    } else {
      if (s.km_mode == km_mode::kOnParked) {
        ParkCursor();
        OnUi([this] { MouseHide.form->Show(); });
      }
      SCRForm.KmOnPeer.store(false);
      SCRForm.EdgeSwitching.store(false);
    }
    SCRForm.KmArmed.store(true);
  }
  if (s.link_control != 0) {
    SetTrayIndex(tray_icon::kCableReady);
    if (s.link_control == link_control::kCloseProgram) {
      pc_.ui.PostWindowMessage(form_->Handle(), platform::window_message::kClose, 0, 0);
    } else {
      OnUi([this] { nPIP->SetEnabled(false); });
      pc_.clock.Sleep(100);
      link_.LinkUp.store(false);
      link_.PipImageValid.store(false);
      pc_.clock.Sleep(100);
      CloseLinkWindowsAndFiles();
      SCRForm.KmOnPeer.store(false);
    }
    CentreCursor();
  }
}

void TKVMForm::SetLockKeys(uint8_t mask) {
  struct Lock {
    uint8_t key;
    uint8_t bit;
  };
  const Lock locks[] = {{platform::virtual_key::kScroll, lock_bit::kScroll},
                        {platform::virtual_key::kCapital, lock_bit::kCaps},
                        {platform::virtual_key::kNumLock, lock_bit::kNum}};
  platform::Input& input = pc_.input;
  for (const Lock& lock : locks) {
    bool on = input.KeyState(lock.key) == 1;  // toggled and not held
    if (on == ((mask & lock.bit) != 0)) continue;
    bool japanese_caps = lock.key == platform::virtual_key::kCapital && SystemLcid == kJapaneseLcid;
    if (japanese_caps) input.KeyEvent(platform::virtual_key::kShift, kLockScanCode, kExtendedKey);
    input.KeyEvent(lock.key, kLockScanCode, kExtendedKey);
    input.KeyEvent(lock.key, kLockScanCode, kExtendedKey | kKeyUp);
    if (japanese_caps) input.KeyEvent(platform::virtual_key::kShift, kLockScanCode, kExtendedKey | kKeyUp);
  }
}

}  // namespace halvex::tray
