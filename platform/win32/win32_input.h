// Input facet on Windows.
#pragma once

#include "platform/input.h"

namespace halvex::platform {

// The dwExtraInfo of every event this program injects, so its own hooks know it ("HVX!").
inline constexpr uintptr_t kOwnInputTag = 0x48565821;

class Win32Input : public Input {
 public:
  void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) override;
  void KeyEvent(uint8_t virtual_key, uint8_t scan_code, uint32_t flags) override;
  bool SetCursorPosition(int32_t x, int32_t y) override;
  CursorPoint CursorPosition() override;
  int16_t KeyState(uint8_t virtual_key) override;
  ScreenMetrics Screen() override;
  std::vector<MonitorRect> Monitors() override;
  uint32_t LastInputTick() override;
  // In win32_input_hooks.cpp.
  std::unique_ptr<InputHook> InstallMouseHook(MouseHookProc proc) override;
  std::unique_ptr<InputHook> InstallKeyboardHook(KeyboardHookProc proc) override;
};

}  // namespace halvex::platform
