// Input facet: synthesized mouse and keyboard input, the cursor, key states and the screen layout.
// Contract for every backend:
//  - MouseEvent and KeyEvent inject input as the system's mouse_event and keybd_event calls do: the
//    events take effect as if the hardware had made them (cursor, button and key states, toggles).
//  - The desktop is the union of the monitors (Monitors(), the primary first, at 0,0); the cursor stays
//    on it: a position off every monitor goes to the nearest point of the nearest monitor, so a
//    position beyond a monitor's edge where no other monitor lies is clipped to that edge. The virtual
//    screen of ScreenMetrics is the rectangle around all monitors.
//  - KeyState reads like GetKeyState: bit 15 set while the key is held, bit 0 set while it is toggled.
//  - Every event MouseEvent and KeyEvent inject is tagged as this program's own: the hooks see it with
//    `own_input` set (and `injected`); input of other programs and the hardware is never so tagged.
//  - LastInputTick changes with every keyboard or mouse event the system takes (hardware or injected,
//    hooked or not), never with SetCursorPosition.
//  - Global low-level hooks as platform/input_hooks.h states.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/input_hooks.h"

namespace halvex::platform {

// mouse_event flags (the Windows MOUSEEVENTF_ values).
namespace mouse_flag {
inline constexpr uint32_t kMove = 0x0001;
inline constexpr uint32_t kLeftDown = 0x0002;
inline constexpr uint32_t kLeftUp = 0x0004;
inline constexpr uint32_t kRightDown = 0x0008;
inline constexpr uint32_t kRightUp = 0x0010;
inline constexpr uint32_t kMiddleDown = 0x0020;
inline constexpr uint32_t kMiddleUp = 0x0040;
inline constexpr uint32_t kWheel = 0x0800;
inline constexpr uint32_t kAbsolute = 0x8000;  // dx, dy are 0..65535 across the primary screen
}  // namespace mouse_flag

// keybd_event flags.
namespace key_flag {
inline constexpr uint32_t kExtendedKey = 0x0001;
inline constexpr uint32_t kKeyUp = 0x0002;
}  // namespace key_flag

// Virtual-key codes the programs name.
namespace virtual_key {
inline constexpr uint8_t kLeftButton = 0x01;
inline constexpr uint8_t kRightButton = 0x02;
inline constexpr uint8_t kMiddleButton = 0x04;
inline constexpr uint8_t kShift = 0x10;
inline constexpr uint8_t kControl = 0x11;
inline constexpr uint8_t kMenu = 0x12;     // Alt
inline constexpr uint8_t kCapital = 0x14;  // Caps Lock
inline constexpr uint8_t kEscape = 0x1B;
inline constexpr uint8_t kNumLock = 0x90;
inline constexpr uint8_t kScroll = 0x91;  // Scroll Lock
}  // namespace virtual_key

struct CursorPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const CursorPoint&, const CursorPoint&) = default;
};

// GetSystemMetrics: the primary screen and the virtual screen (all monitors) in pixels.
struct ScreenMetrics {
  int32_t width = 0;  // primary screen
  int32_t height = 0;
  int32_t virtual_left = 0;
  int32_t virtual_top = 0;
  int32_t virtual_width = 0;
  int32_t virtual_height = 0;
};

// One monitor's rectangle on the desktop, in pixels.
struct MonitorRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t right() const { return left + width; }  // one past the last column
  int32_t bottom() const { return top + height; }
  friend bool operator==(const MonitorRect&, const MonitorRect&) = default;
};

class Input {
 public:
  virtual ~Input() = default;
  // mouse_event: `flags` of mouse_flag; dx, dy a relative move (or absolute with kAbsolute); `data` the
  // wheel amount (+120 one notch away from the user) with kWheel.
  virtual void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) = 0;
  // keybd_event: `flags` of key_flag.
  virtual void KeyEvent(uint8_t virtual_key, uint8_t scan_code, uint32_t flags) = 0;
  // SetCursorPos; false when the system refused.
  virtual bool SetCursorPosition(int32_t x, int32_t y) = 0;
  virtual CursorPoint CursorPosition() = 0;
  virtual int16_t KeyState(uint8_t virtual_key) = 0;
  virtual ScreenMetrics Screen() = 0;
  // EnumDisplayMonitors: every monitor, the primary first; never empty.
  virtual std::vector<MonitorRect> Monitors() = 0;
  // GetLastInputInfo's tick: compare two readings, nothing else.
  virtual uint32_t LastInputTick() = 0;
  // SetWindowsHookEx(WH_MOUSE_LL / WH_KEYBOARD_LL) for all threads, from the UI thread; `proc` then runs
  // there. At most one hook of each kind per thread; null when the system refused (or one is there).
  virtual std::unique_ptr<InputHook> InstallMouseHook(MouseHookProc proc) = 0;
  virtual std::unique_ptr<InputHook> InstallKeyboardHook(KeyboardHookProc proc) = 0;
};

}  // namespace halvex::platform
