// Input facet on the virtual PC: a cursor on a screen of configured size, key and button states with
// toggles, and a log of every injected event for tests and the control interface. The cable's keyboard
// and mouse functions feed their reports in as hardware input.
// Not covered yet: low-level hooks, pointer acceleration.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "platform/input.h"

namespace halvex::platform {

struct InjectedInput {
  // kCableMouse and kCableKey: hardware input from the cable's reports, as the PC's drivers turn it into
  // events (flags and fields as for the injected kinds).
  enum class Kind { kMouse, kKey, kSetCursor, kCableMouse, kCableKey };
  Kind kind = Kind::kMouse;
  uint32_t flags = 0;  // mouse_flag or key_flag
  int32_t x = 0;       // mouse: dx (or the position for kSetCursor)
  int32_t y = 0;
  int32_t data = 0;         // mouse: wheel amount
  uint8_t virtual_key = 0;  // key
  uint8_t scan_code = 0;
  friend bool operator==(const InjectedInput&, const InjectedInput&) = default;
};

class VirtualInput : public Input {
 public:
  explicit VirtualInput(ScreenMetrics screen);
  void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) override;
  void KeyEvent(uint8_t virtual_key, uint8_t scan_code, uint32_t flags) override;
  bool SetCursorPosition(int32_t x, int32_t y) override;
  CursorPoint CursorPosition() override;
  int16_t KeyState(uint8_t virtual_key) override;
  ScreenMetrics Screen() override { return screen_; }

  // The injected events so far (the newest 10000), oldest first.
  std::vector<InjectedInput> Injected() const;
  void ClearInjected();
  // A report of the cable's keyboard function: the modifier bits and the one key held (a usage code, 0
  // none). Each report is the whole state; what changed since the last one becomes key events.
  void ApplyKeyboardReport(uint8_t modifiers, uint8_t usage);
  // A report of the cable's mouse function: buttons held (bit 0 left, 1 right, 2 middle), a relative
  // move and wheel notches.
  void ApplyMouseReport(uint8_t buttons, int8_t dx, int8_t dy, int8_t wheel);
  // A toggle key's state as the user left it before the program started.
  void SetToggle(uint8_t virtual_key, bool on);

 private:
  // With mutex_ held:
  void Record(const InjectedInput& event);
  void PressLocked(uint8_t virtual_key, bool down);
  void MoveLocked(int32_t x, int32_t y);

  const ScreenMetrics screen_;
  mutable std::mutex mutex_;
  CursorPoint cursor_;
  std::array<bool, 256> down_{};
  std::array<bool, 256> toggled_{};
  std::vector<InjectedInput> injected_;
  uint8_t report_modifiers_ = 0;
  uint8_t report_key_ = 0;  // virtual key of the usage held in the last keyboard report
  uint8_t report_buttons_ = 0;
};

}  // namespace halvex::platform
