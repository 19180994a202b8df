#include "tests/windows_on_cable/cable_input_win32.h"

#include <windows.h>

#include <vector>

#include "platform/virtual/pc/hid_usage.h"

namespace halvex::platform {
namespace {

INPUT KeyEvent(uint8_t virtual_key, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(virtual_key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  return input;
}

void Send(std::vector<INPUT>& events) {
  if (!events.empty()) SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
}

}  // namespace

CableInputSink CableReportsAsWin32Input::Sink() {
  CableInputSink sink;
  sink.keyboard = [this](uint8_t modifiers, uint8_t usage) { Keyboard(modifiers, usage); };
  sink.mouse = [this](uint8_t buttons, int8_t dx, int8_t dy, int8_t wheel) { Mouse(buttons, dx, dy, wheel); };
  return sink;
}

void CableReportsAsWin32Input::Keyboard(uint8_t modifiers, uint8_t usage) {
  std::lock_guard lock(mutex_);
  std::vector<INPUT> events;
  for (int bit = 0; bit < 8; ++bit) {
    bool was = modifiers_ & (1 << bit), is = modifiers & (1 << bit);
    if (was != is) events.push_back(KeyEvent(VirtualKeyOfModifier(bit), is));
  }
  modifiers_ = modifiers;
  uint8_t key = VirtualKeyOfUsage(usage);
  if (key != key_) {
    if (key_) events.push_back(KeyEvent(key_, false));
    if (key) events.push_back(KeyEvent(key, true));
    key_ = key;
  }
  Send(events);
}

void CableReportsAsWin32Input::Mouse(uint8_t buttons, int8_t dx, int8_t dy, int8_t wheel) {
  std::lock_guard lock(mutex_);
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = dx;
  input.mi.dy = dy;
  if (dx || dy) input.mi.dwFlags |= MOUSEEVENTF_MOVE;
  const std::pair<uint8_t, DWORD> button_flags[] = {
      {1, MOUSEEVENTF_LEFTDOWN}, {2, MOUSEEVENTF_RIGHTDOWN}, {4, MOUSEEVENTF_MIDDLEDOWN}};
  for (const auto& [bit, down_flag] : button_flags) {
    bool was = buttons_ & bit, is = buttons & bit;
    // Each button's up flag is the bit above its down flag.
    if (was != is) input.mi.dwFlags |= is ? down_flag : down_flag << 1;
  }
  buttons_ = buttons;
  if (wheel) {
    input.mi.dwFlags |= MOUSEEVENTF_WHEEL;
    input.mi.mouseData = static_cast<DWORD>(wheel * WHEEL_DELTA);
  }
  if (!input.mi.dwFlags) return;
  // Moves are relative to the pointer the user sees: Windows' cursor is first put where it is.
  POINT from{};
  bool moves = (input.mi.dwFlags & MOUSEEVENTF_MOVE) && GetCursorPos(&from);
  if (moves) SetCursorPos(from.x, from.y);
  SendInput(1, &input, sizeof input);
  if (!moves) return;
  // Under Wine, while a low-level mouse hook is installed (the program's own), an injected move
  // reaches the hooks and Windows' cursor but not the X pointer, and SetCursorPos reaches the
  // display only when it changes Windows' cursor: so back to the start and on to where the move
  // went. On Windows the pointer is already there and this moves nothing.
  POINT to{};
  if (GetCursorPos(&to) && (to.x != from.x || to.y != from.y)) {
    SetCursorPos(from.x, from.y);
    SetCursorPos(to.x, to.y);
  }
}

}  // namespace halvex::platform
