// KmReport: the keyboard and mouse report to the cable — one pass-through request block, built once and
// then updated field by field by both hooks. Byte 4 of the command block says which half the cable
// applies (0x81 keyboard: bytes 5..6; 0x82 mouse: bytes 7..10); each report carries the other half's last
// fields too. Written on the UI thread only (the hooks and the code they hand over to).
#pragma once

#include <array>
#include <cstdint>

#include "platform/drives.h"

namespace halvex::tray {

namespace km_report_kind {
inline constexpr uint8_t kKeyboard = 0x81;
inline constexpr uint8_t kMouse = 0x82;
}  // namespace km_report_kind

// Modifier bits of byte 5 and mouse button bits of byte 7.
namespace km_modifier {
inline constexpr uint8_t kLeftCtrl = 0x01, kLeftShift = 0x02, kLeftAlt = 0x04, kLeftWindows = 0x08;
inline constexpr uint8_t kRightCtrl = 0x10, kRightShift = 0x20, kRightAlt = 0x40, kRightWindows = 0x80;
}  // namespace km_modifier
namespace km_button {
inline constexpr uint8_t kLeft = 1, kRight = 2, kMiddle = 4;
}  // namespace km_button

class KmReport {
 public:
  KmReport();

  // Byte 3 "input report", byte 4 the half; a mouse report also starts with no movement and no wheel.
  void BeginKeyboard();
  void BeginMouse();
  void SetModifier(uint8_t bit, bool held);
  void SetKey(uint8_t usage);
  void SetButton(uint8_t bit, bool held);
  void ClearButtons();
  void SetMovement(int8_t dx, int8_t dy);
  void SetWheel(uint8_t wheel);  // 1 one notch away from the user, 0xFF towards, 0 none
  // Nothing held: no modifier, key, button, movement or wheel.
  void ReleaseAll();
  // No modifier and no key (the keyboard half starts afresh at a crossing).
  void ResetKeyboard();

  uint8_t modifiers() const { return request_.cdb[5]; }
  uint8_t key() const { return request_.cdb[6]; }
  uint8_t buttons() const { return request_.cdb[7]; }
  const platform::PassThroughRequest& request() const { return request_; }

  // The report as it stands, on the cable's drive; nothing without one. The answer is not looked at
  // and nothing is retried.
  void Send(platform::DriveHandle* drive) const;
  // Ends forwarding: a keyboard and a mouse report with nothing held, so no key or button the other PC
  // saw go down stays held there. Needs two reports: each carries only one half.
  void SendRelease(platform::DriveHandle* drive);
  // The two reports of a release: keyboard, then mouse, with nothing held.
  static platform::PassThroughRequest KeyboardRelease();
  static platform::PassThroughRequest MouseRelease();

 private:
  platform::PassThroughRequest request_;
};

}  // namespace halvex::tray
