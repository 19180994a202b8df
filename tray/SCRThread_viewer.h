// TSCRForm, the picture-in-picture viewer "KVM PIP": shows the peer's screen (decoded into SCRImage's
// bitmap) stretched over its client area and sends the pointer, buttons, double clicks and the wheel
// over the link as RemoteInput messages. Pointer moves are throttled by MouseTimer to one message per
// 100 ms. While the transfer window shows, every pointer, button and wheel event is ignored.
// All handlers run on the UI thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/ui.h"
#include "tray/feature_port.h"

namespace halvex::tray {

// What the viewer needs of the other features; set by the main form.
struct ViewerHooks {
  std::function<bool()> transfer_window_visible = [] { return false; };
  // SendPipSwitch on (it acts only when PipSwitchOff is set).
  std::function<void()> send_pip_switch_on = [] {};
};

// The peer's screen position of an image position: trunc(bitmap size / control size x position),
// in floating point, kept within what the message's 16-bit fields hold.
uint16_t ScaleToPeer(int32_t position, int32_t bitmap_size, int32_t control_size);

class TSCRForm {
 public:
  explicit TSCRForm(const FeaturePort& port);
  void SetHooks(ViewerHooks hooks) { hooks_ = std::move(hooks); }
  // PIPX, PIPY, PIPW, PIPH as the window's outer bounds: where it shows, and where it was at its
  // last close (UI thread).
  platform::Bounds Placement() const { return placement_; }
  void SetPlacement(const platform::Bounds& placement) { placement_ = placement; }

  // The window, its scroll box and image, the two timers' MouseTimer; UI thread.
  void FormCreate();
  platform::Form& form() { return *form_; }
  platform::Image& image() { return *SCRImage; }

  // Event handlers (UI thread).
  void FormShow();
  void FormResize();
  void FormClose();
  void FormMouseWheel(bool away);
  void SCRImageMouseEnter();
  void SCRImageMouseLeave();
  void SCRImageMouseMove(int32_t x, int32_t y);
  void SCRImageMouseDown(platform::MouseButton button, int32_t x, int32_t y);
  void SCRImageMouseUp(platform::MouseButton button, int32_t x, int32_t y);
  void SCRImageDblClick();
  void SCRImageCaptureLost();
  void MouseTimerTimer();

  bool MouseTimerEnabled() { return MouseTimer->Enabled(); }

  int32_t PointerX = 0;
  int32_t PointerY = 0;
  bool PointerMoved = false;
  bool PointerOutside = false;

 private:
  bool Ignored() const { return hooks_.transfer_window_visible(); }
  // Whether a screen position lies inside the window's outer rectangle (edges included).
  bool InsideWindow(int32_t x, int32_t y);
  void PostRemoteInput(uint8_t kind, uint8_t flags, int32_t x, int32_t y, uint8_t lock_keys);
  uint8_t LockKeyBits();

  const FeaturePort& port_;
  ViewerHooks hooks_;
  platform::Bounds placement_{0, 0, 640, 480};
  std::unique_ptr<platform::Form> form_;
  platform::ScrollBox* PIPScrollBox = nullptr;
  platform::Image* SCRImage = nullptr;
  std::unique_ptr<platform::Timer> MouseTimer;
  bool closing_ = false;
  uint8_t held_buttons_ = 0;  // press flags of the buttons pressed over the image and not released  //
                              // FormClose may lead to closing the viewer again (the PIP switch command)
};

}  // namespace halvex::tray
