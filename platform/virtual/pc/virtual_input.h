// Input facet on the virtual PC: a cursor on the configured monitors (clipped to their union), key and
// button states with toggles, a keyboard layout, the global low-level hooks, and a log of every input
// event for tests and the control interface. Every event — injected by a program, made by the user
// (scripted), or arriving as a report from the cable's keyboard and mouse functions — goes through the
// installed hooks first; a swallowed one has no effect, a passed one moves the cursor and changes key
// states as hardware would. The user's keys and the cable's come with the scan code of their position
// and the virtual key the layout gives it. Not covered: pointer acceleration.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/virtual/cable/cable_endpoint.h"
#include "platform/virtual/pc/keyboard_layouts.h"
#include "platform/virtual/pc/virtual_input_hooks.h"

namespace halvex::platform {

struct InjectedInput {
  // kMouse, kKey: injected by a program (mouse_event, keybd_event). kCableMouse and kCableKey: hardware
  // input from the cable's reports, as the PC's drivers turn it into events. kUserMouse and kUserKey:
  // the user's own mouse and keyboard (flags and fields as for the injected kinds; with kAbsolute a
  // user move's x, y are screen pixels).
  enum class Kind { kMouse, kKey, kSetCursor, kCableMouse, kCableKey, kUserMouse, kUserKey };
  // What the hooks did with the event: none installed, all of it passed, all swallowed, or (a mouse
  // event of several actions) some of each.
  enum class Hooked : uint8_t { kNoHook, kPassed, kSwallowed, kPartly };
  Kind kind = Kind::kMouse;
  uint32_t flags = 0;  // mouse_flag or key_flag
  int32_t x = 0;       // mouse: dx (or the position for kSetCursor)
  int32_t y = 0;
  int32_t data = 0;         // mouse: wheel amount
  uint8_t virtual_key = 0;  // key
  uint8_t scan_code = 0;
  Hooked hooked = Hooked::kNoHook;
  friend bool operator==(const InjectedInput&, const InjectedInput&) = default;
};

class VirtualInput : public Input {
 public:
  // `monitors` empty: the primary screen of `screen` alone.
  explicit VirtualInput(ScreenMetrics screen, std::vector<MonitorRect> monitors = {},
                        KeyboardLayout layout = *KeyboardLayout::ForKlid(KeyboardLayout::kUs));
  ~VirtualInput() override;
  void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) override;
  void KeyEvent(uint8_t virtual_key, uint8_t scan_code, uint32_t flags) override;
  bool SetCursorPosition(int32_t x, int32_t y) override;
  CursorPoint CursorPosition() override;
  int16_t KeyState(uint8_t virtual_key) override;
  ScreenMetrics Screen() override { return screen_; }
  std::vector<MonitorRect> Monitors() override { return monitors_; }
  uint32_t LastInputTick() override;
  std::unique_ptr<InputHook> InstallMouseHook(MouseHookProc proc) override;
  std::unique_ptr<InputHook> InstallKeyboardHook(KeyboardHookProc proc) override;

  // Where hook procedures run (the PC's UI thread); see VirtualInputHooks.
  VirtualInputHooks& hooks() { return hooks_; }

  // The input events so far (the newest 10000), oldest first.
  std::vector<InjectedInput> Injected() const;
  void ClearInjected();
  // A report of the cable's keyboard function: the modifier bits and the one key held (a usage code, 0
  // none). Each report is the whole state; what changed since the last one becomes key events.
  void ApplyKeyboardReport(uint8_t modifiers, uint8_t usage);
  // A report of the cable's mouse function: buttons held (bit 0 left, 1 right, 2 middle), a relative
  // move and wheel notches.
  void ApplyMouseReport(uint8_t buttons, int8_t dx, int8_t dy, int8_t wheel);
  // A sink for a cable end that feeds its keyboard and mouse reports in here; it does nothing once this
  // input is gone (a report in flight finishes first).
  CableInputSink CableSink();
  // The input goes to another desktop (the session locked, Ctrl+Alt+Del, a UAC prompt, another user):
  // the hooks of this one see none of it until it comes back.
  void SetInputElsewhere(bool elsewhere) { input_elsewhere_.store(elsewhere); }
  // A toggle key's state as the user left it before the program started.
  void SetToggle(uint8_t virtual_key, bool on);

  // The user's own mouse and keyboard (hardware input).
  void UserMouseMove(int32_t dx, int32_t dy);
  void UserMouseTo(int32_t x, int32_t y);
  enum class Button : uint8_t { kLeft, kRight, kMiddle };
  void UserButton(Button button, bool down);
  void UserWheel(int32_t amount);
  // A key by its virtual key; it comes with the scan code of the key's position in the layout.
  void UserKey(uint8_t virtual_key, bool down);
  // A key by its position; the layout gives its virtual key.
  void UserScan(KeyPosition position, bool down);

 private:
  // One mouse or key event through the hooks, then applied unless swallowed; each mouse flag is a
  // hook event of its own (moves first, then buttons, then the wheel), as the system splits them.
  void DeliverMouse(InjectedInput event, bool absolute_pixels);
  void DeliverKey(InjectedInput event);
  void MouseNow(InjectedInput event, bool absolute_pixels);
  void KeyNow(InjectedInput event);
  // With mutex_ held:
  void Record(const InjectedInput& event);
  void PressLocked(uint8_t virtual_key, bool down);
  void MoveLocked(int32_t x, int32_t y);
  CursorPoint TargetLocked(uint32_t flags, int32_t dx, int32_t dy, bool absolute_pixels) const;

  struct SinkGate;
  ScreenMetrics screen_;
  std::vector<MonitorRect> monitors_;
  KeyboardLayout layout_;
  std::atomic<uint32_t> input_tick_{0};
  std::atomic<bool> input_elsewhere_{false};
  std::shared_ptr<SinkGate> sink_gate_;
  VirtualInputHooks hooks_;
  mutable std::mutex mutex_;
  CursorPoint cursor_;
  std::array<bool, 256> down_{};
  std::array<bool, 256> toggled_{};
  std::vector<InjectedInput> injected_;
  // The cable's drivers' view of the last reports (taken when a report arrives, hooks or not).
  std::mutex report_mutex_;
  uint8_t report_modifiers_ = 0;
  uint8_t report_key_ = 0;  // virtual key of the usage held in the last keyboard report
  uint8_t report_buttons_ = 0;
};

}  // namespace halvex::platform
