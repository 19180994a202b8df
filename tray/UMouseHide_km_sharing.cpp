#include "tray/UMouseHide_km_sharing.h"

namespace halvex::tray {

using platform::key_flag::kExtendedKey;
using platform::key_flag::kKeyUp;

namespace {
constexpr uint8_t kLockScanCode = 0x45;
}  // namespace

KmSharing::KmSharing(FeaturePort port) : port_(std::move(port)) {
  sender_ =
      std::make_unique<KmReportSender>(port_.pc.clock(), [this](const platform::PassThroughRequest& report) {
        if (drive_) drive_->PassThrough(report);
      });
  // The one place where the end of forwarding is noticed, whichever path ends it: the pointer back
  // from the peer, or the keys no longer going through the viewer. Input still forwarded the other
  // way is not released. Each side changes its flag before it looks at the other's (both sequentially
  // consistent), so when both end at once at least one of them sees the other ended and releases.
  state_.SetOnForwardingEnded([this] {
    if (!port_.program.PipControl()) ReleaseForwardedInput();
  });
  port_.program.SetOnPipControlEnded([this] {
    if (!state_.KmOnPeer()) ReleaseForwardedInput();
  });
}

KmSharing::~KmSharing() {
  port_.program.SetOnPipControlEnded(nullptr);
  sender_.reset();
}

void KmSharing::CreateMouseHide() {
  platform::ScreenMetrics s = Screen();
  MouseHide.form = port_.pc.ui().CreateForm("MouseHide", "KM Working...",
                                            {s.width - 5, s.height - 5, kMouseHideWidth, kMouseHideHeight});
  MouseHide.form->SetStyle(MouseHideStyle());
  PlaceMouseHide();
  // Placed again at each showing: the screen's size or DPI may have changed since.
  MouseHide.form->SetOnShow([this] { PlaceMouseHide(); });
  MouseHide.form->SetColour(kSkyBlue);
}

void KmSharing::PlaceMouseHide() {
  // Only its 5 x 5 corner (in 96-DPI units) lies on the screen, under the parked pointer.
  platform::ScreenMetrics s = Screen();
  const int32_t dpi = MouseHide.form->Dpi();
  const int32_t corner = platform::ScaleForDpi(kMouseHideCorner, dpi);
  MouseHide.form->SetBounds({s.width - corner, s.height - corner, platform::ScaleForDpi(kMouseHideWidth, dpi),
                             platform::ScaleForDpi(kMouseHideHeight, dpi)});
}

void KmSharing::CreateRemoteForm() {
  platform::ScreenMetrics s = Screen();
  RemoteForm.form =
      port_.pc.ui().CreateForm("RemoteForm", "Remote control",
                               {(s.width - kRemoteFormWidth) / 2, (s.height - kRemoteFormHeight) / 2,
                                kRemoteFormWidth, kRemoteFormHeight});
  RemoteForm.form->SetStyle(RemoteFormStyle());
  // The whole window is 494 x 168 at 96 DPI; centred again at each showing (its style).
  const int32_t dpi = RemoteForm.form->Dpi();
  const int32_t width = platform::ScaleForDpi(kRemoteFormWidth, dpi);
  const int32_t height = platform::ScaleForDpi(kRemoteFormHeight, dpi);
  RemoteForm.form->SetBounds({(s.width - width) / 2, (s.height - height) / 2, width, height});
  // Two lines high: the text does not fit the window's width in one.
  RemoteForm.form->AddLabel("Label1", {16, 44, kRemoteFormWidth - 32, 76}, kRemoteFormText);
}

void KmSharing::Start() {
  // The locale is read first because the table is built from it; SetLockKeys and the keyboard hook
  // use the same value later.
  SystemLcid = port_.pc.instance().SystemDefaultLocaleId();
  UsageTable_ = UsageTable::For(SystemLcid);
  WakePeerPending.store(false);
}

void KmSharing::ShowMouseHide(bool show) {
  port_.OnUi([this, show] {
    if (show) {
      MouseHide.form->Show();
    } else {
      MouseHide.form->Hide();
    }
  });
}

void KmSharing::StartFromMenu(bool linked) {
  state_.Arm();
  port_.program.SetPipControl(false);
  if (linked) {
    // The peer parks its pointer, so this side's is here from now on until it crosses: one still over
    // there (remote control from before the link came up) comes back, or both would be parked.
    if (state_.KmOnPeer() || state_.EdgeSwitching()) {
      state_.ReturnToThisPc();
      MouseHide.form->Hide();
    }
    return;
  }
  // No peer program: this PC's input goes to the other PC through the cable until Shift+Esc.
  state_.StartRemoteControl();
  // Parked from the start, so the first move is measured from the corner like every later one.
  ParkCursor();
  MouseHide.form->Show();
  RemoteForm.form->Show();
}

void KmSharing::PeerStartsSharing(uint8_t km_mode) {
  bool remote_showing = false;
  // The local is captured by reference and read right after, so this relies on OnUi returning only
  // when the step has run.
  port_.OnUi([&] { remote_showing = RemoteForm.form->Visible(); });
  // A visible remote form means this PC is controlling the other one, so only the form goes and
  // the pointer's side is left as it is.
  if (remote_showing) {
    port_.OnUi([this] { RemoteForm.form->Hide(); });
  } else {
    if (km_mode == km_mode::kOnParked) {
      ParkCursor();
      ShowMouseHide(true);
    }
    state_.ReturnToThisPc();
  }
  state_.Arm();
}

void KmSharing::LinkDropping() {
  state_.LinkDown();
}

void KmSharing::PipChosen() {
  state_.Disarm();
}

void KmSharing::StopSharing() {
  state_.StopSharing();
}

void KmSharing::PeerStopsSharing() {
  state_.Disarm();
  ShowMouseHide(false);
}

void KmSharing::EnterPipMode() {
  state_.StopSharing();
  port_.program.SetPipControl(false);
  ShowMouseHide(false);
}

void KmSharing::OnLinkDown() {
  state_.Disarm();
  state_.ReturnToThisPc();
  port_.OnUi([this] {
    if (MouseHide.form->Visible()) MouseHide.form->Hide();
  });
}

bool KmSharing::PeerRestarted() {
  // With no sharing, control or crossing under way there is nothing to undo, and false tells the
  // caller so.
  if (!state_.KmArmed() && !state_.KmOnPeer() && !state_.EdgeSwitching()) return false;
  state_.LinkDown();
  OnLinkDown();
  return true;
}

void KmSharing::PeerSuspending() {
  KmFlags before = state_.Flags();
  LeaveRemoteControl();
  // A pointer left parked at the edge that faces the sleeping peer would cross to it at once.
  if (before.km_on_peer || before.edge_switching) CentreCursor();
  WakePeerPending.store(true);
  port_.program.SetTrayIndex(tray_icon::kCableReady);
}

void KmSharing::SessionChanged(uintptr_t event) {
  using namespace platform::session_change;
  if (event != kSessionLock && event != kConsoleDisconnect && event != kRemoteDisconnect &&
      event != kSessionLogoff)
    return;
  KmFlags before = state_.Flags();
  if (before.edge_switching) GivePointerBack();
  port_.program.SetPipControl(false);
  if (!before.km_on_peer) return;
  const bool remote_control = RemoteForm.form->Visible();
  LeaveRemoteControl();
  CentreCursor();  // off the parked corner
  if (remote_control) {
    state_.Disarm();
    port_.program.SetTrayIndex(tray_icon::kCableReady);
  }
}

void KmSharing::ApplyEdgeEvent(const EdgeEvent& e) {
  if (e.kind == edge_kind::kCrossing) {
    // The acknowledgement first: the release that the end of forwarding queues must not hold it up.
    port_.PostLinkMessage(messages::EdgeAcknowledge());
    state_.BeginEntering();
    SetLockKeys(e.lock_keys);
    port_.program.SetTrayIndex(tray_icon::kKmSharing);
    PlaceCursor(EnteringPoint(e, port_.pc.input().Monitors()));
    port_.pc.clock().Sleep(100);
    ShowMouseHide(false);
    state_.EndEntering();
  } else if (e.kind == edge_kind::kAcknowledge) {
    state_.PeerTookPointer();  // only while the crossing waits for it
  }
}

void KmSharing::ApplyRemoteInput(const RemoteInput& r) {
  using namespace platform::mouse_flag;
  platform::Input& input = port_.pc.input();
  switch (r.kind) {
    case remote_kind::kWheel:
      input.MouseEvent(kWheel, 0, 0, r.flags != 0 ? 120 : -120);
      break;
    case remote_kind::kMove:
      // The pointer is placed before the button event, so a click lands at the new position.
      input.SetCursorPosition(r.x, r.y);
      if (r.flags != 0) input.MouseEvent(r.flags, 0, 0, 0);
      break;
    case remote_kind::kEnter:
      SetLockKeys(r.lock_keys);
      ShowMouseHide(false);
      break;
    case remote_kind::kLeave:
      ShowMouseHide(true);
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

// Presses only the lock keys whose state differs from the mask, since each press flips the toggle;
// pressing one that already matches would undo it.
void KmSharing::SetLockKeys(uint8_t mask) {
  struct Lock {
    uint8_t key;
    uint8_t bit;
  };
  const Lock locks[] = {{platform::virtual_key::kScroll, lock_bit::kScroll},
                        {platform::virtual_key::kCapital, lock_bit::kCaps},
                        {platform::virtual_key::kNumLock, lock_bit::kNum}};
  platform::Input& input = port_.pc.input();
  for (const Lock& lock : locks) {
    bool on = input.KeyState(lock.key) == 1;  // toggled and not held
    if (on == ((mask & lock.bit) != 0)) continue;
    // On a Japanese system Caps Lock toggles together with Shift, so Shift is held around the key
    // press.
    bool japanese_caps =
        lock.key == platform::virtual_key::kCapital && SystemLcid == system_locale::kJapanese;
    if (japanese_caps) input.KeyEvent(platform::virtual_key::kShift, kLockScanCode, kExtendedKey);
    input.KeyEvent(lock.key, kLockScanCode, kExtendedKey);
    input.KeyEvent(lock.key, kLockScanCode, kExtendedKey | kKeyUp);
    if (japanese_caps) input.KeyEvent(platform::virtual_key::kShift, kLockScanCode, kExtendedKey | kKeyUp);
  }
}

void KmSharing::CentreCursor() {
  platform::ScreenMetrics s = Screen();
  PlaceCursor({s.width / 2, s.height / 2});
}

}  // namespace halvex::tray
