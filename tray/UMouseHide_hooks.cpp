// The keyboard and mouse hooks of the sharing: installing and removing them, carrying out what
// DecideMouse and DecideKey decide (queued reports, the crossing and its deadline), the watchdog, and
// the release of forwarded input when forwarding ends. The hook procedures never wait: Windows passes
// over a low-level hook that takes 300 ms (the keystroke meant for the peer is then typed here) and
// removes one that keeps doing so.
#include "tray/UMouseHide_km_sharing.h"

namespace halvex::tray {

using platform::HookVerdict;
using platform::key_flag::kKeyUp;

namespace {

uint64_t Pack(platform::CursorPoint p) {
  return (uint64_t{static_cast<uint32_t>(p.x)} << 32) | static_cast<uint32_t>(p.y);
}
platform::CursorPoint Unpack(uint64_t v) {
  return {static_cast<int32_t>(static_cast<uint32_t>(v >> 32)),
          static_cast<int32_t>(static_cast<uint32_t>(v))};
}

}  // namespace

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
  if (!SwitchTimer)
    SwitchTimer = port_.pc.ui().CreateTimer(kSwitchingDeadlineMs, [this] { SwitchingDeadlineCheck(); });
}

void KmSharing::RemoveInputHooks() {
  if (HookTimer) HookTimer->SetEnabled(false);
  if (SwitchTimer) SwitchTimer->SetEnabled(false);
  mouse_hook_.reset();
  keyboard_hook_.reset();
}

void KmSharing::HookTimerTick() {
  platform::Input& input = port_.pc.input();
  platform::CursorPoint now = input.CursorPosition();
  uint32_t input_tick = input.LastInputTick();
  const bool moved = now != system_before_ && now != Unpack(own_cursor_.load());
  // The pointer moved but the mouse hook did not see it, or keys went by that neither hook saw: the
  // system may have dropped a hook.
  const bool mouse_missed = moved && hook_seen_ == hook_seen_before_;
  const bool keys_missed = !moved && input_tick != input_tick_before_ && hook_events_ == hook_events_before_;
  if (mouse_missed || keys_missed) {
    if (HookMissCount < kHookMissesTolerated) {
      ++HookMissCount;
    } else {
      InstallInputHooks();
      HookMissCount = 0;
    }
  }
  system_before_ = now;
  hook_seen_before_ = hook_seen_;
  hook_events_before_ = hook_events_;
  input_tick_before_ = input_tick;
}

KmView KmSharing::View() {
  KmView view;
  view.SetFlags(state_.Flags());
  view.pip_control = port_.program.PipControl();
  view.remote_form_visible = RemoteForm.form->Visible();
  view.transfer_window_visible = transfer_window_visible_ && transfer_window_visible_();
  view.link_up = port_.link.LinkUp.load();
  view.peer_side = drive_ ? static_cast<uint8_t>(drive_->PeerSide.load()) : 0;
  view.screen = Screen();
  view.monitors = port_.pc.input().Monitors();
  view.park = Unpack(park_.load());
  return view;
}

void KmSharing::QueueReport() {
  sender_->QueueReport(KmReport_.request());
}

void KmSharing::PlaceCursor(platform::CursorPoint point) {
  port_.pc.input().SetCursorPosition(point.x, point.y);
  own_cursor_.store(Pack(port_.pc.input().CursorPosition()));
}

void KmSharing::ParkCursor() {
  // On the primary's last pixel, under TMouseHide's corner: a point past it may lie on another monitor.
  platform::ScreenMetrics s = Screen();
  PlaceCursor({s.width - 1, s.height - 1});
  // Moves are measured from where the system really put it.
  park_.store(own_cursor_.load());
}

void KmSharing::SwitchingDeadlineCheck() {
  if (!state_.EdgeSwitching()) {
    if (SwitchTimer) SwitchTimer->SetEnabled(false);
    return;
  }
  if (port_.pc.clock().NowMs() - switching_since_ms_ >= kSwitchingDeadlineMs) GivePointerBack();
}

void KmSharing::GivePointerBack() {
  if (SwitchTimer) SwitchTimer->SetEnabled(false);
  if (!state_.GiveUpSwitching()) return;
  if (crossing_) PlaceCursor(GiveBackPoint(*crossing_, port_.pc.input().Monitors()));
  crossing_.reset();
  MouseHide.form->Hide();
}

HookVerdict KmSharing::MouseHook(const platform::MouseHookEvent& event) {
  ++hook_events_;
  hook_seen_ = {event.x, event.y};
  if (event.own_input) return HookVerdict::kPass;
  if (release_generation_.load() != report_generation_seen_) {
    report_generation_seen_ = release_generation_.load();
    KmReport_.ReleaseAll();
  }
  if (state_.EdgeSwitching()) SwitchingDeadlineCheck();
  KmView view = View();
  if (event.action == platform::MouseAction::kMove && !view.km_on_peer)
    view.lock_keys = LockKeyBits(port_.pc.input());
  MouseDecision d = DecideMouse(event, view, KmReport_, carry_);
  if (d.crossing) {
    // One crossing at a time: a hook that finds another under way only swallows.
    if (!state_.BeginSwitching()) return HookVerdict::kSwallow;
    crossing_ = d.crossing;
    switching_since_ms_ = port_.pc.clock().NowMs();
    ReleaseModifierKeys();
    MouseHide.form->Show();
    ParkCursor();
    if (!port_.TryPostLinkMessage(EncodeEdgeEvent(*d.crossing))) {
      GivePointerBack();  // the peer will never hear of it
    } else if (SwitchTimer) {
      SwitchTimer->SetEnabled(false);  // restarts its period
      SwitchTimer->SetEnabled(true);
    }
  } else if (d.park) {
    ParkCursor();
  }
  for (int i = 0; i < d.reports; ++i) QueueReport();
  return d.verdict;
}

HookVerdict KmSharing::KeyboardHook(const platform::KeyHookEvent& event) {
  ++hook_events_;
  if (event.own_input) return HookVerdict::kPass;
  if (release_generation_.load() != report_generation_seen_) {
    report_generation_seen_ = release_generation_.load();
    KmReport_.ReleaseAll();
  }
  KmFlags before = state_.Flags();
  KmView view = View();
  view.SetFlags(before);
  KeyDecision d = DecideKey(event, view, UsageTable_, SystemLcid, KmReport_);
  if (d.shift_held) state_.SetShiftHeld(*d.shift_held);
  // A release of a key this PC holds reaches it as well: the cable may have pressed the key here just
  // before the forwarding began (its release then comes after), and kept from this PC it would stay
  // down for good.
  if (d.verdict == HookVerdict::kSwallow && !event.Down() &&
      (port_.pc.input().KeyState(event.virtual_key) & 0x8000) != 0)
    d.verdict = HookVerdict::kPass;
  if (d.send_report) {
    QueueReport();
    if (d.send_key_release) {
      KmReport_.SetKey(0);
      QueueReport();
    }
  }
  if (d.leave) {
    if (before.edge_switching) GivePointerBack();
    LeaveRemoteControl();
    state_.Disarm();
    // The tray icon is a call into the shell, which may take its time: not from inside the hook.
    sender_->QueueStep([this] { port_.program.SetTrayIndex(tray_icon::kCableReady); });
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
  release_generation_.fetch_add(1);
  sender_->QueueRelease(KmReport::KeyboardRelease(), KmReport::MouseRelease());
}

}  // namespace halvex::tray
