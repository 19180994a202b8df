// The keyboard and mouse hooks of the sharing: installing and removing them, carrying out what
// DecideMouse and DecideKey decide (reports, waits, the crossing), the watchdog, and the release of
// forwarded input when forwarding ends.
#include "tray/UMouseHide_km_sharing.h"

namespace halvex::tray {

using platform::HookVerdict;
using platform::key_flag::kKeyUp;

void KmSharing::Connect(CableDrive& drive, std::function<bool()> transfer_window_visible) {
  drive_ = &drive;
  transfer_window_visible_ = std::move(transfer_window_visible);
}

void KmSharing::InstallInputHooks() {
  UsageTable_ = UsageTable::For(SystemLcid);
  mouse_hook_.reset();
  mouse_hook_ =
      port_.pc.input().InstallMouseHook([this](const platform::MouseHookEvent& e) { return MouseHook(e); });
  keyboard_hook_.reset();
  keyboard_hook_ = port_.pc.input().InstallKeyboardHook(
      [this](const platform::KeyHookEvent& e) { return KeyboardHook(e); });
  if (!HookTimer) HookTimer = port_.pc.ui().CreateTimer(kHookTimerMs, [this] { HookTimerTick(); });
  HookTimer->SetEnabled(true);
}

void KmSharing::RemoveInputHooks() {
  if (HookTimer) HookTimer->SetEnabled(false);
  mouse_hook_.reset();
  keyboard_hook_.reset();
}

void KmSharing::HookTimerTick() {
  platform::CursorPoint now = port_.pc.input().CursorPosition();
  // The pointer moved but the mouse hook did not see it: the system may have dropped the hooks.
  if (now != system_before_ && hook_seen_ == hook_seen_before_) {
    if (HookMissCount < kHookMissesTolerated) {
      ++HookMissCount;
    } else {
      InstallInputHooks();
      HookMissCount = 0;
    }
  }
  system_before_ = now;
  hook_seen_before_ = hook_seen_;
}

KmView KmSharing::View() {
  KmView view;
  view.km_armed = state_.KmArmed();
  view.km_on_peer = state_.KmOnPeer();
  view.edge_switching = state_.EdgeSwitching();
  view.edge_entering = state_.EdgeEntering();
  view.pip_control = state_.PipControl();
  view.shift_held = state_.ShiftHeld();
  view.remote_form_visible = RemoteForm.form->Visible();
  view.transfer_window_visible = transfer_window_visible_ && transfer_window_visible_();
  view.link_up = port_.link.LinkUp.load();
  view.peer_side = drive_ ? static_cast<uint8_t>(drive_->PeerSide.load()) : 0;
  view.screen = Screen();
  return view;
}

void KmSharing::SendReport() {
  if (!drive_ || !drive_->DriveHandle) return;
  // Marked before it goes: the peer may hold the keys (and answer, say by suspending) before the cable
  // has replied here, and a release asked for on another thread must not find the mark still clear.
  // The release itself runs on this thread, after this report.
  forwarded_since_release_.store(true);
  KmReport_.Send(drive_->DriveHandle.get());
}

HookVerdict KmSharing::MouseHook(const platform::MouseHookEvent& event) {
  hook_seen_ = {event.x, event.y};
  KmView view = View();
  if (event.action == platform::MouseAction::kMove && !view.km_on_peer)
    view.lock_keys = LockKeyBits(port_.pc.input());
  MouseDecision d = DecideMouse(event, view, KmReport_);
  if (d.crossing) {
    state_.BeginSwitching();
    ReleaseModifierKeys();
    MouseHide.form->Show();
    ParkCursor();
    port_.PostLinkMessage(EncodeEdgeEvent(*d.crossing));
  } else if (d.park) {
    ParkCursor();
  }
  if (d.hold_ms) port_.pc.clock().Sleep(d.hold_ms);
  if (d.send_report) {
    SendReport();
    port_.pc.clock().Sleep(kReportWaitMs);
  }
  return d.verdict;
}

HookVerdict KmSharing::KeyboardHook(const platform::KeyHookEvent& event) {
  KeyDecision d = DecideKey(event, View(), UsageTable_, SystemLcid, KmReport_);
  if (d.shift_held) state_.SetShiftHeld(*d.shift_held);
  if (d.leave) {
    LeaveRemoteControl();
    port_.program.SetTrayIndex(tray_icon::kCableReady);
    state_.Disarm();
    SendReleaseNow();
  }
  // A release of a key this PC holds reaches it as well: the cable may have pressed the key here just
  // before the forwarding began (its release then comes after), and kept from this PC it would stay
  // down for good.
  if (d.verdict == HookVerdict::kSwallow && !event.Down() &&
      (port_.pc.input().KeyState(event.virtual_key) & 0x8000) != 0)
    d.verdict = HookVerdict::kPass;
  if (d.send_report) {
    SendReport();
    port_.pc.clock().Sleep(kReportWaitMs);
    if (d.send_key_release) {
      port_.pc.clock().Sleep(kReportWaitMs);
      KmReport_.SetKey(0);
      SendReport();
      port_.pc.clock().Sleep(kReportWaitMs);
    }
  }
  return d.verdict;
}

void KmSharing::LeaveRemoteControl() {
  port_.pc.input().KeyEvent(platform::virtual_key::kShift, 0, kKeyUp);
  port_.pc.input().KeyEvent(platform::virtual_key::kEscape, 0, kKeyUp);
  state_.ReturnToThisPc();
  port_.OnUi([this] {
    MouseHide.form->Hide();
    RemoteForm.form->Hide();
  });
}

void KmSharing::ReleaseModifierKeys() {
  for (uint8_t key :
       {platform::virtual_key::kControl, platform::virtual_key::kShift, platform::virtual_key::kMenu})
    port_.pc.input().KeyEvent(key, 0, kKeyUp);
}

void KmSharing::ReleaseForwardedInput() {
  if (!forwarded_since_release_.load()) return;
  port_.OnUi([this] { SendReleaseNow(); });
}

void KmSharing::SendReleaseNow() {
  if (!forwarded_since_release_.exchange(false)) return;
  if (drive_ && drive_->DriveHandle) KmReport_.SendRelease(drive_->DriveHandle.get());
}

}  // namespace halvex::tray
