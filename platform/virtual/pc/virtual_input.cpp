#include "platform/virtual/pc/virtual_input.h"

#include <algorithm>

#include "platform/virtual/pc/hid_usage.h"

namespace halvex::platform {
namespace {

constexpr size_t kInjectedKept = 10000;

// The left/right variants also move the generic key, as the system does.
uint8_t GenericKey(uint8_t virtual_key) {
  switch (virtual_key) {
    case 0xA0:
    case 0xA1:
      return virtual_key::kShift;
    case 0xA2:
    case 0xA3:
      return virtual_key::kControl;
    case 0xA4:
    case 0xA5:
      return virtual_key::kMenu;
    default:
      return virtual_key;
  }
}

}  // namespace

VirtualInput::VirtualInput(ScreenMetrics screen) : screen_(screen) {
  cursor_ = {screen_.width / 2, screen_.height / 2};
}

void VirtualInput::MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) {
  std::lock_guard lock(mutex_);
  Record({InjectedInput::Kind::kMouse, flags, dx, dy, data, 0, 0});
  if (flags & mouse_flag::kMove) {
    if (flags & mouse_flag::kAbsolute) {
      // 0..65535 spans the primary screen.
      MoveLocked(static_cast<int32_t>(int64_t{dx} * screen_.width / 65536),
                 static_cast<int32_t>(int64_t{dy} * screen_.height / 65536));
    } else {
      MoveLocked(cursor_.x + dx, cursor_.y + dy);
    }
  }
  const std::pair<uint32_t, uint8_t> downs[] = {{mouse_flag::kLeftDown, virtual_key::kLeftButton},
                                                {mouse_flag::kRightDown, virtual_key::kRightButton},
                                                {mouse_flag::kMiddleDown, virtual_key::kMiddleButton}};
  for (const auto& [flag, key] : downs) {
    if (flags & flag) PressLocked(key, true);
    if (flags & (flag << 1)) PressLocked(key, false);  // each "up" flag is its "down" flag shifted once
  }
}

void VirtualInput::KeyEvent(uint8_t virtual_key, uint8_t scan_code, uint32_t flags) {
  std::lock_guard lock(mutex_);
  Record({InjectedInput::Kind::kKey, flags, 0, 0, 0, virtual_key, scan_code});
  bool down = (flags & key_flag::kKeyUp) == 0;
  PressLocked(virtual_key, down);
  if (GenericKey(virtual_key) != virtual_key) PressLocked(GenericKey(virtual_key), down);
}

bool VirtualInput::SetCursorPosition(int32_t x, int32_t y) {
  std::lock_guard lock(mutex_);
  Record({InjectedInput::Kind::kSetCursor, 0, x, y, 0, 0, 0});
  MoveLocked(x, y);
  return true;
}

CursorPoint VirtualInput::CursorPosition() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

int16_t VirtualInput::KeyState(uint8_t virtual_key) {
  std::lock_guard lock(mutex_);
  uint16_t state = (down_[virtual_key] ? 0x8000 : 0) | (toggled_[virtual_key] ? 1 : 0);
  return static_cast<int16_t>(state);
}

std::vector<InjectedInput> VirtualInput::Injected() const {
  std::lock_guard lock(mutex_);
  return injected_;
}

void VirtualInput::ClearInjected() {
  std::lock_guard lock(mutex_);
  injected_.clear();
}

void VirtualInput::SetToggle(uint8_t virtual_key, bool on) {
  std::lock_guard lock(mutex_);
  toggled_[virtual_key] = on;
}

void VirtualInput::ApplyKeyboardReport(uint8_t modifiers, uint8_t usage) {
  std::lock_guard lock(mutex_);
  auto key_event = [this](uint8_t key, bool down) {
    Record({InjectedInput::Kind::kCableKey, down ? 0u : key_flag::kKeyUp, 0, 0, 0, key, 0});
    PressLocked(key, down);
    if (GenericKey(key) != key) PressLocked(GenericKey(key), down);
  };
  for (int bit = 0; bit < 8; ++bit) {
    bool was = report_modifiers_ & (1 << bit), is = modifiers & (1 << bit);
    if (was != is) key_event(VirtualKeyOfModifier(bit), is);
  }
  report_modifiers_ = modifiers;
  uint8_t key = VirtualKeyOfUsage(usage);
  if (key != report_key_) {
    if (report_key_) key_event(report_key_, false);
    if (key) key_event(key, true);
    report_key_ = key;
  }
}

void VirtualInput::ApplyMouseReport(uint8_t buttons, int8_t dx, int8_t dy, int8_t wheel) {
  std::lock_guard lock(mutex_);
  uint32_t flags = (dx || dy) ? mouse_flag::kMove : 0;
  const std::pair<uint8_t, uint32_t> button_flags[] = {
      {1, mouse_flag::kLeftDown}, {2, mouse_flag::kRightDown}, {4, mouse_flag::kMiddleDown}};
  for (const auto& [bit, down_flag] : button_flags) {
    bool was = report_buttons_ & bit, is = buttons & bit;
    if (was != is) flags |= is ? down_flag : down_flag << 1;
  }
  report_buttons_ = buttons;
  if (wheel) flags |= mouse_flag::kWheel;
  if (flags == 0) return;  // nothing changed
  Record({InjectedInput::Kind::kCableMouse, flags, dx, dy, wheel * 120, 0, 0});
  if (flags & mouse_flag::kMove) MoveLocked(cursor_.x + dx, cursor_.y + dy);
  const std::pair<uint32_t, uint8_t> downs[] = {{mouse_flag::kLeftDown, virtual_key::kLeftButton},
                                                {mouse_flag::kRightDown, virtual_key::kRightButton},
                                                {mouse_flag::kMiddleDown, virtual_key::kMiddleButton}};
  for (const auto& [flag, key] : downs) {
    if (flags & flag) PressLocked(key, true);
    if (flags & (flag << 1)) PressLocked(key, false);
  }
}

void VirtualInput::Record(const InjectedInput& event) {
  if (injected_.size() >= kInjectedKept)
    injected_.erase(injected_.begin(), injected_.begin() + kInjectedKept / 2);
  injected_.push_back(event);
}

void VirtualInput::PressLocked(uint8_t virtual_key, bool down) {
  // A press (not a repeat) flips the key's toggle, as the system keeps it for every key.
  if (down && !down_[virtual_key]) toggled_[virtual_key] = !toggled_[virtual_key];
  down_[virtual_key] = down;
}

void VirtualInput::MoveLocked(int32_t x, int32_t y) {
  cursor_.x =
      std::clamp(x, screen_.virtual_left, screen_.virtual_left + std::max(screen_.virtual_width, 1) - 1);
  cursor_.y =
      std::clamp(y, screen_.virtual_top, screen_.virtual_top + std::max(screen_.virtual_height, 1) - 1);
}

}  // namespace halvex::platform
