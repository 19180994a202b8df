// Keyboard/mouse sharing: the sharing state (KmState), the hidden-pointer window TMouseHide, the
// "Remote control" window TRemoteForm, the input hooks, and the receive actions of EdgeEvent,
// RemoteInput and PeerSuspending (the FB..FD range of the dispatcher).
//
// Threads: the hooks and the windows on the UI thread; the receive actions on the receive thread,
// which hands their window steps to the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui_dpi.h"
#include "tray/Main_cable_drive.h"
#include "tray/Remote.h"
#include "tray/UMouseHide.h"
#include "tray/UMouseHide_hook_steps.h"
#include "tray/UMouseHide_km_report.h"
#include "tray/UMouseHide_km_state.h"
#include "tray/UMouseHide_report_sender.h"
#include "tray/UMouseHide_usage_table.h"
#include "tray/feature_port.h"
#include "tray/link_receiver.h"

namespace halvex::tray {

namespace testing {
class TKVMFormProbe;
}

class KmSharing : public KmReceiver {
 public:
  static constexpr int32_t kMouseHideWidth = 74, kMouseHideHeight = 56;  // 96-DPI units, as the rest
  static constexpr int32_t kMouseHideCorner = 5;                         // of it on the screen
  static constexpr int32_t kRemoteFormWidth = 494, kRemoteFormHeight = 168;
  static constexpr const char* kRemoteFormText = "Press  Shift   +  Esc  to  leave  remote control";
  static constexpr uint32_t kSkyBlue = 0x00F0CAA6;  // the class library's clSkyBlue, as 0x00BBGGRR
  // Nearly see-through, above everything and off the taskbar: it only catches the parked pointer.
  static platform::FormStyle MouseHideStyle() {
    platform::FormStyle style;
    style.client_width = kMouseHideWidth;
    style.client_height = kMouseHideHeight;
    style.alpha = 10;
    style.topmost = true;
    style.tool_window = true;
    style.no_activate = true;  // the window the user typed in keeps the focus and the keys
    style.caption_bar = false;
    style.system_buttons = false;
    style.cursor = platform::FormCursor::kSizeDiagonal;
    return style;
  }
  // 21 points at the screen's 96 pixels per inch are 28 pixels.
  static platform::FormStyle RemoteFormStyle() {
    platform::FormStyle style;
    style.client_width = kRemoteFormWidth;
    style.client_height = kRemoteFormHeight;
    style.border = platform::FormBorder::kSingle;
    style.centred = true;
    style.font_name = "Tahoma";
    style.font_height = 28;
    style.font_bold = true;
    style.system_buttons = false;
    return style;
  }

  explicit KmSharing(FeaturePort port);
  ~KmSharing() override;

  // The two windows, fourth and sixth of the program's forms.
  void CreateMouseHide();
  // TMouseHide's place and size: its corner under the parked pointer, at its DPI.
  void PlaceMouseHide();
  void CreateRemoteForm();
  // At the main form's creation: reads what the receive actions need of the system.
  void Start();
  // What the hooks need of the rest of the program: the cable's drive (reports, PeerSide) and whether
  // the transfer window shows. Set once, before the main form's creation.
  void Connect(CableDrive& drive, std::function<bool()> transfer_window_visible);
  // At cable arrival (anew each time) and by the watchdog: both hooks installed anew (an earlier hook
  // of each kind removed first), HookTimer on. UI thread.
  void InstallInputHooks();
  // At close, before the goodbye wait, so system input never waits on a program that is ending.
  void RemoveInputHooks();
  // Forwarding ends (every KmState transition that ends it calls this; the program's close too): one
  // keyboard and one mouse report with nothing held, after the reports queued before it, when anything
  // was forwarded since the last release (any thread; queued, never waited for).
  void ReleaseForwardedInput();
  // Waits (at most `timeout_ms`) until every queued report has gone: before the drive closes.
  bool FlushReports(uint32_t timeout_ms) { return sender_->Flush(timeout_ms); }
  // The crossing's deadline: with no acknowledgement within kSwitchingDeadlineMs the pointer comes
  // back at the edge it left through (UI thread; SwitchTimer's tick, and the mouse hook).
  void SwitchingDeadlineCheck();
  // HookTimer's tick: reinstalls the hooks at the 11th tick at which input went by unseen (counted
  // since the last reinstall): the pointer moved, not by this program, while the mouse hook saw no
  // event, or the system took input while the pointer stayed and neither hook saw any.
  void HookTimerTick();
  static constexpr uint32_t kHookTimerMs = 1000;
  static constexpr int kHookMissesTolerated = 10;

  // The sharing state, to read; it changes through the transitions of this object.
  const KmState& state() const { return state_; }

  // "KM Switch" chosen (UI thread): sharing with the peer program when `linked`, the pointer here (one
  // that was over there comes back), else remote control of the other PC until Shift+Esc.
  void StartFromMenu(bool linked);
  // The peer's PeerState turns sharing on (km mode 2 or 3), after the session has left PIP (any thread).
  void PeerStartsSharing(uint8_t km_mode);
  // The peer's PeerState turns sharing off (km mode 1).
  void PeerStopsSharing();
  // The PIP mode is entered: sharing off and the pointer window hidden.
  void EnterPipMode();
  // "KVM PIP" chosen: sharing off, the pointer stays where it is.
  void PipChosen();
  // The link came up in the PIP mode: sharing off and the pointer back here.
  void StopSharing();
  // The teardown's first step (any thread): from here on nothing is forwarded and no crossing waits.
  void LinkDropping();

  // Set by PeerSuspending: "KM Switch" wakes the peer first. Returns and clears it.
  bool TakeWakePeerPending() { return WakePeerPending.exchange(false); }
  bool WakePeerIsPending() const { return WakePeerPending.load(); }

  // Synthesized key-ups of Shift and Escape; the pointer back here; both windows hidden (any thread).
  void LeaveRemoteControl();
  // Synthesized key-ups of Ctrl, Shift and Alt.
  void ReleaseModifierKeys();

  // UI thread.
  bool MouseHideVisible() const { return MouseHide.form->Visible(); }
  bool RemoteFormVisible() const { return RemoteForm.form->Visible(); }
  void HideRemoteForm() { RemoteForm.form->Hide(); }
  // Files dragged here and carried over the edge onto TMouseHide go to `on_drop`.
  void SetOnFilesDropped(platform::FilesDroppedHandler on_drop) {
    MouseHide.form->SetOnFilesDropped(std::move(on_drop));
  }

  // Brings Scroll, Caps and Num Lock to the bits of `mask`.
  void SetLockKeys(uint8_t mask);
  void ParkCursor();
  void CentreCursor();

  // A session-change notice (UI thread). When the input leaves this desktop (the session locked,
  // Ctrl+Alt+Del, a UAC prompt, another user), the hooks see nothing more: what goes to the peer ends
  // here, with its release, the pointer comes back to this PC's screen, and remote control ends.
  void SessionChanged(uintptr_t event);

  // The link dropped: sharing off, the pointer window hidden (any thread).
  void OnLinkDown();
  // The peer's program started again without a link drop (receive thread). Whatever the old program
  // had of the sharing is gone: it ends here as at a link drop, so the pointer is back on this PC and
  // nothing forwarded stays held. True when sharing was on.
  bool PeerRestarted();

  // FB..FD of the dispatcher.
  void ApplyEdgeEvent(const EdgeEvent& event) override;
  void ApplyRemoteInput(const RemoteInput& input) override;
  void PeerSuspending() override;

 private:
  friend class testing::TKVMFormProbe;  // tests set up the sharing state directly
  platform::ScreenMetrics Screen() { return port_.pc.input().Screen(); }
  void ShowMouseHide(bool show);
  // SetCursorPosition, noted for the watchdog as the program's own move.
  void PlaceCursor(platform::CursorPoint point);
  // The crossing did not happen: the pointer back at the edge it left through (UI thread).
  void GivePointerBack();
  // The hook procedures (UI thread).
  platform::HookVerdict MouseHook(const platform::MouseHookEvent& event);
  platform::HookVerdict KeyboardHook(const platform::KeyHookEvent& event);
  KmView View();
  void QueueReport();

  FeaturePort port_;
  KmState state_;
  TMouseHide MouseHide;
  TRemoteForm RemoteForm;
  std::atomic<bool> WakePeerPending{false};
  uint32_t SystemLcid = 0;

  // The hooks' own state, on the UI thread.
  CableDrive* drive_ = nullptr;
  std::function<bool()> transfer_window_visible_;
  KmReport KmReport_;
  HookCarry carry_;
  uint32_t report_generation_seen_ = 0;
  std::atomic<uint32_t> release_generation_{0};  // each release: the hooks' report starts afresh
  UsageTable UsageTable_;
  std::optional<EdgeEvent> crossing_;  // the crossing that waits for its acknowledgement
  uint64_t switching_since_ms_ = 0;
  std::unique_ptr<platform::Timer> SwitchTimer;
  std::unique_ptr<platform::InputHook> mouse_hook_;
  std::unique_ptr<platform::InputHook> keyboard_hook_;
  std::unique_ptr<platform::Timer> HookTimer;
  // Where the parked pointer really is (written where it parks, on any thread), and where this
  // program last put the pointer.
  std::atomic<uint64_t> park_{0};
  std::atomic<uint64_t> own_cursor_{0};
  // Watchdog: the hook's last seen pointer position and the system's, now and at the previous tick;
  // the events both hooks saw and the system's input tick at the previous tick.
  platform::CursorPoint hook_seen_, hook_seen_before_, system_before_;
  uint64_t hook_events_ = 0, hook_events_before_ = 0;
  uint32_t input_tick_before_ = 0;
  int HookMissCount = 0;
  // Last: its thread ends (sending what is queued) before the rest goes.
  std::unique_ptr<KmReportSender> sender_;
};

}  // namespace halvex::tray
