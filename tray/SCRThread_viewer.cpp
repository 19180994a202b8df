#include "tray/SCRThread_viewer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/ui_dpi.h"
#include "tray/SCRThread_encoder.h"

namespace halvex::tray {
namespace {

constexpr uint32_t kMouseTimerMs = 100;

// RemoteInput byte 2: the system's mouse-event flags of a press and a release.
uint8_t PressFlag(platform::MouseButton button) {
  switch (button) {
    case platform::MouseButton::kLeft:
      return platform::mouse_flag::kLeftDown;
    case platform::MouseButton::kRight:
      return platform::mouse_flag::kRightDown;
    case platform::MouseButton::kMiddle:
      return platform::mouse_flag::kMiddleDown;
  }
  return 0;
}
uint8_t ReleaseFlag(platform::MouseButton button) {
  // Each button's release flag is the bit above its press flag.
  return static_cast<uint8_t>(PressFlag(button) << 1);
}

}  // namespace

// With a 1920-pixel bitmap shown 640 wide, position 320 becomes 1920 / 640 * 320 = 960. A control
// without size gives 0, which avoids dividing by zero.
uint16_t ScaleToPeer(int32_t position, int32_t bitmap_size, int32_t control_size) {
  if (control_size <= 0) return 0;
  double scaled = std::trunc(static_cast<double>(bitmap_size) / static_cast<double>(control_size) * position);
  // A captured pointer may be left of or above the image: such a position goes to the peer's edge.
  return static_cast<uint16_t>(std::clamp(scaled, 0.0, 65535.0));
}

TSCRForm::TSCRForm(const FeaturePort& port) : port_(port) {}

void TSCRForm::FormCreate() {
  platform::Ui& ui = port_.pc.ui();
  form_ = ui.CreateForm("SCRForm", "KVM PIP", {0, 0, 640, 480});
  form_->SetSizeable(true);
  PIPScrollBox = &form_->AddScrollBox("PIPScrollBox");
  SCRImage = &PIPScrollBox->AddImage("SCRImage");
  MouseTimer = ui.CreateTimer(kMouseTimerMs, [this] { MouseTimerTimer(); });
  form_->SetOnShow([this] { FormShow(); });
  form_->SetOnResize([this] { FormResize(); });
  form_->SetOnClose([this] { FormClose(); });
  form_->SetOnMouseWheel([this](bool away) { FormMouseWheel(away); });
  SCRImage->SetOnMouseEnter([this] { SCRImageMouseEnter(); });
  SCRImage->SetOnMouseLeave([this] { SCRImageMouseLeave(); });
  SCRImage->SetOnMouseMove([this](int32_t x, int32_t y) { SCRImageMouseMove(x, y); });
  SCRImage->SetOnMouseDown(
      [this](platform::MouseButton b, int32_t x, int32_t y) { SCRImageMouseDown(b, x, y); });
  SCRImage->SetOnMouseUp([this](platform::MouseButton b, int32_t x, int32_t y) { SCRImageMouseUp(b, x, y); });
  SCRImage->SetOnDoubleClick([this] { SCRImageDblClick(); });
  SCRImage->SetOnCaptureLost([this] { SCRImageCaptureLost(); });
}

// The saved place is in screen pixels; one left off every monitor (a monitor since unplugged, or
// another resolution) is moved onto the nearest.
void TSCRForm::FormShow() {
  form_->SetBounds(platform::KeptOnMonitor(placement_, port_.pc.ui().Monitors()));
}

// The window never grows beyond the peer's screen: a client area larger than the bitmap snaps back.
void TSCRForm::FormResize() {
  if (!port_.link.PipImageValid.load()) return;
  platform::ImageBitmap& bitmap = SCRImage->Bitmap();
  platform::Bounds client = form_->ClientBounds();
  int32_t width = std::min(client.width, bitmap.width());
  int32_t height = std::min(client.height, bitmap.height());
  if (width != client.width || height != client.height) form_->SetClientPixels(width, height);
}

void TSCRForm::FormClose() {
  if (closing_) return;
  closing_ = true;
  MouseTimer->SetEnabled(false);
  placement_ = form_->GetBounds();
  const bool transfer_showing = hooks_.transfer_window_visible();
  if (port_.link.LinkUp.load() && !transfer_showing) {
    port_.PostLinkMessage(EncodePeerState({scr_command::kStopped, 0, 0, 0}));
  }
  if (!transfer_showing) hooks_.send_pip_switch_on();
  closing_ = false;
}

void TSCRForm::FormMouseWheel(bool away) {
  if (Ignored()) return;
  PostRemoteInput(remote_kind::kWheel, away ? 1 : 0, 0, 0, 0);
}

void TSCRForm::SCRImageMouseEnter() {
  if (Ignored()) return;
  MouseTimer->SetEnabled(true);
  port_.program.SetPipControl(true);
  PostRemoteInput(remote_kind::kEnter, 0, 0, 0, static_cast<uint8_t>(LockKeyBits() | lock_bit::kEdgeSender));
}

void TSCRForm::SCRImageMouseLeave() {
  if (Ignored()) return;
  MouseTimer->SetEnabled(false);
  port_.program.SetPipControl(false);
}

void TSCRForm::SCRImageMouseMove(int32_t x, int32_t y) {
  if (Ignored()) return;
  PointerX = x;
  PointerY = y;
  platform::Bounds client = form_->ClientBounds();
  if (InsideWindow(client.left + x, client.top + y)) {
    if (PointerOutside) {
      // The peer sets its lock keys from these bits: 0 would turn off its Caps, Num and Scroll Lock.
      PostRemoteInput(remote_kind::kEnter, 0, 0, 0,
                      static_cast<uint8_t>(LockKeyBits() | lock_bit::kEdgeSender));
      PointerOutside = false;
    }
    if (!hooks_.transfer_window_visible() && !port_.program.PipControl()) port_.program.SetPipControl(true);
    PointerMoved = true;
  } else {
    // Captured by a held button and outside the window: the peer hides its pointer once, not on
    // every move out here.
    if (!PointerOutside) PostRemoteInput(remote_kind::kLeave, 0, 0, 0, 0);
    port_.program.SetPipControl(false);
    PointerOutside = true;
    PointerMoved = false;
  }
}

void TSCRForm::MouseTimerTimer() {
  if (!PointerMoved) return;
  platform::ImageBitmap& bitmap = SCRImage->Bitmap();
  // Moves within one timer period collapse into the last position. The scaled values overwrite the
  // fields, so PointerMoved must be cleared below: 320 scaled to 960 would become 2880 on the next
  // tick.
  PointerX = ScaleToPeer(PointerX, bitmap.width(), SCRImage->Width());
  PointerY = ScaleToPeer(PointerY, bitmap.height(), SCRImage->Height());
  // Scaled already: posted as they are.
  port_.PostLinkMessage(EncodeRemoteInput(
      {remote_kind::kMove, 0, static_cast<uint16_t>(PointerX), static_cast<uint16_t>(PointerY), 0}));
  PointerMoved = false;
}

void TSCRForm::SCRImageMouseDown(platform::MouseButton button, int32_t x, int32_t y) {
  if (Ignored()) return;
  held_buttons_ |= PressFlag(button);
  PostRemoteInput(remote_kind::kMove, PressFlag(button), x, y, 0);
}

void TSCRForm::SCRImageMouseUp(platform::MouseButton button, int32_t x, int32_t y) {
  if (Ignored()) return;
  held_buttons_ &= static_cast<uint8_t>(~PressFlag(button));
  platform::Bounds client = form_->ClientBounds();
  uint8_t kind = InsideWindow(client.left + x, client.top + y) ? remote_kind::kMove : remote_kind::kButtons;
  PostRemoteInput(kind, ReleaseFlag(button), x, y, 0);
}

// The double click travels as its two clicks, which the peer's system makes a double click of: the
// first click has gone already and the second follows as press and release, so the peer's own double
// click (kind 9) on top of them made three clicks of one double click.
void TSCRForm::SCRImageDblClick() {}

// The capture went to another window while buttons were held here: their releases will not come, so
// the peer is told they are up (as for a release outside the window), or they would stay down there.
void TSCRForm::SCRImageCaptureLost() {
  const uint8_t held = std::exchange(held_buttons_, 0);
  if (Ignored()) return;
  for (platform::MouseButton button :
       {platform::MouseButton::kLeft, platform::MouseButton::kRight, platform::MouseButton::kMiddle}) {
    if ((held & PressFlag(button)) != 0) PostRemoteInput(remote_kind::kButtons, ReleaseFlag(button), 0, 0, 0);
  }
}

bool TSCRForm::InsideWindow(int32_t x, int32_t y) {
  platform::Bounds outer = form_->GetBounds();
  // Both edges count as inside: with left 100 and width 640, x passes from 100 to 740.
  return outer.left <= x && x <= outer.left + outer.width && outer.top <= y && y <= outer.top + outer.height;
}

// Positions are image positions, scaled here to the peer's screen.
void TSCRForm::PostRemoteInput(uint8_t kind, uint8_t flags, int32_t x, int32_t y, uint8_t lock_keys) {
  platform::ImageBitmap& bitmap = SCRImage->Bitmap();
  uint16_t peer_x = ScaleToPeer(x, bitmap.width(), SCRImage->Width());
  uint16_t peer_y = ScaleToPeer(y, bitmap.height(), SCRImage->Height());
  port_.PostLinkMessage(EncodeRemoteInput({kind, flags, peer_x, peer_y, lock_keys}));
}

uint8_t TSCRForm::LockKeyBits() {
  platform::Input& input = port_.pc.input();
  // The low bit of a key state is its toggle, so this tells whether the lock is on, not whether
  // the key is held down.
  auto on = [&](uint8_t key) { return (input.KeyState(key) & 1) != 0; };
  return static_cast<uint8_t>((on(platform::virtual_key::kScroll) ? lock_bit::kScroll : 0) |
                              (on(platform::virtual_key::kCapital) ? lock_bit::kCaps : 0) |
                              (on(platform::virtual_key::kNumLock) ? lock_bit::kNum : 0));
}

}  // namespace halvex::tray
