/*
 * Mouse and key input from the program, the scripted user and the cable's reports becomes an
 * InjectedInput, and hooks_ runs these one at a time through MouseNow or KeyNow. There each action
 * is offered to the hooks, then changes cursor_, down_ and toggled_ if it passed, and the event is
 * logged with the outcome. SetCursorPosition changes the cursor and the log directly, outside that
 * queue. mutex_ guards the cursor, key states and log, and is free while a hook procedure runs, so
 * a procedure may call back in here. report_mutex_ guards the last cable reports and stays held
 * across their deliveries.
 */
#include "platform/virtual/pc/virtual_input.h"

#include <algorithm>

#include "platform/key_positions.h"

namespace halvex::platform {
namespace {

// Record drops the older half on reaching this size, so a log that has filled once holds between
// 5001 and 10000 events.
constexpr size_t kInjectedKept = 10000;
// KeyNow reports this key as a system key even when Alt is up.
constexpr uint8_t kF10 = 0x79;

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

// Ties one bit of a mouse event's flags to the action the hooks see and the key state it sets.
struct ButtonFlag {
  uint32_t flag;
  MouseAction action;
  uint8_t key;
  bool down;
};

// In the order the system reports the parts of one mouse event.
constexpr ButtonFlag kButtonFlags[] = {
    {mouse_flag::kLeftDown, MouseAction::kLeftDown, virtual_key::kLeftButton, true},
    {mouse_flag::kLeftUp, MouseAction::kLeftUp, virtual_key::kLeftButton, false},
    {mouse_flag::kRightDown, MouseAction::kRightDown, virtual_key::kRightButton, true},
    {mouse_flag::kRightUp, MouseAction::kRightUp, virtual_key::kRightButton, false},
    {mouse_flag::kMiddleDown, MouseAction::kMiddleDown, virtual_key::kMiddleButton, true},
    {mouse_flag::kMiddleUp, MouseAction::kMiddleUp, virtual_key::kMiddleButton, false},
};

// The cable's and the user's kinds count as hardware, so the hooks see them without the injected
// mark.
bool IsInjected(InjectedInput::Kind kind) {
  return kind == InjectedInput::Kind::kMouse || kind == InjectedInput::Kind::kKey;
}

// A mouse event whose move passed and whose button press was swallowed counts 1 and 1, which gives
// kPartly. With a hook but no action offered both counts are 0, and the result is kPassed.
InjectedInput::Hooked Summary(bool hooked, int passed, int swallowed) {
  if (!hooked) return InjectedInput::Hooked::kNoHook;
  if (swallowed == 0) return InjectedInput::Hooked::kPassed;
  return passed == 0 ? InjectedInput::Hooked::kSwallowed : InjectedInput::Hooked::kPartly;
}

}  // namespace

// Shared by the input and the sinks it hands out, so it outlives whichever goes first. A null
// input means the VirtualInput has been destroyed.
struct VirtualInput::SinkGate {
  std::mutex mutex;
  VirtualInput* input = nullptr;
};

VirtualInput::VirtualInput(ScreenMetrics screen, std::vector<MonitorRect> monitors, KeyboardLayout layout)
    : screen_(screen),
      monitors_(std::move(monitors)),
      layout_(layout),
      sink_gate_(std::make_shared<SinkGate>()) {
  // MoveLocked can only place the cursor on a listed monitor, so the list must not stay empty.
  if (monitors_.empty()) monitors_.push_back({0, 0, screen_.width, screen_.height});
  sink_gate_->input = this;
  cursor_ = {screen_.width / 2, screen_.height / 2};
}

// Taking the gate's lock waits for a report that is being applied through a sink; later reports
// find the null pointer and do nothing.
VirtualInput::~VirtualInput() {
  std::lock_guard lock(sink_gate_->mutex);
  sink_gate_->input = nullptr;
}

CableInputSink VirtualInput::CableSink() {
  CableInputSink sink;
  // The lambda owns the gate and not the input, so the sink may be kept longer than the input. The
  // lock stays held for the whole report, which is what makes the destructor wait.
  sink.keyboard = [gate = sink_gate_](uint8_t modifiers, uint8_t usage) {
    std::lock_guard lock(gate->mutex);
    if (gate->input) gate->input->ApplyKeyboardReport(modifiers, usage);
  };
  sink.mouse = [gate = sink_gate_](uint8_t buttons, int8_t dx, int8_t dy, int8_t wheel) {
    std::lock_guard lock(gate->mutex);
    if (gate->input) gate->input->ApplyMouseReport(buttons, dx, dy, wheel);
  };
  return sink;
}

// The false means that absolute coordinates use the 0..65535 scale and not pixels.
void VirtualInput::MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) {
  DeliverMouse({InjectedInput::Kind::kMouse, flags, dx, dy, data, 0, 0}, false);
}

// The caller's virtual key and scan code are taken as given; the layout is not asked.
void VirtualInput::KeyEvent(uint8_t virtual_key, uint8_t scan_code, uint32_t flags) {
  DeliverKey({InjectedInput::Kind::kKey, flags, 0, 0, 0, virtual_key, scan_code});
}

std::unique_ptr<InputHook> VirtualInput::InstallMouseHook(MouseHookProc proc) {
  return hooks_.InstallMouse(std::move(proc));
}

std::unique_ptr<InputHook> VirtualInput::InstallKeyboardHook(KeyboardHookProc proc) {
  return hooks_.InstallKeyboard(std::move(proc));
}

// The event is captured by value because Deliver may only queue it, to be run after this call has
// returned.
void VirtualInput::DeliverMouse(InjectedInput event, bool absolute_pixels) {
  hooks_.Deliver([this, event, absolute_pixels] { MouseNow(event, absolute_pixels); });
}

void VirtualInput::DeliverKey(InjectedInput event) {
  hooks_.Deliver([this, event] { KeyNow(event); });
}

// Whether hooks see the event is settled once, at the start. A keyboard hook alone also makes it
// hooked: the actions then find no mouse hook, pass, and are logged as kPassed.
void VirtualInput::MouseNow(InjectedInput event, bool absolute_pixels) {
  const bool hooked = hooks_.Installed() && !input_elsewhere_.load();
  const uint32_t injected = IsInjected(event.kind) ? hook_flag::kMouseInjected : 0;
  int passed = 0, swallowed = 0;
  // Tells whether the action may take effect, and counts the answer for Summary.
  auto offer = [&](MouseAction action, CursorPoint at, int32_t wheel) {
    if (!hooked) return true;
    MouseHookEvent seen{action, at.x, at.y, wheel, injected, injected != 0, injected != 0};
    bool pass = hooks_.Offer(seen) == HookVerdict::kPass;
    ++(pass ? passed : swallowed);
    return pass;
  };
  auto position = [this] {
    std::lock_guard lock(mutex_);
    return cursor_;
  };
  if (event.flags & mouse_flag::kMove) {
    CursorPoint target;
    {
      std::lock_guard lock(mutex_);
      // The hooks see this target before it is clipped to the monitors, so it may lie off the
      // screen; MoveLocked clips it afterwards.
      target = TargetLocked(event.flags, event.x, event.y, absolute_pixels);
    }
    if (offer(MouseAction::kMove, target, 0)) {
      std::lock_guard lock(mutex_);
      MoveLocked(target.x, target.y);
    }
  }
  // The move comes first, so buttons are reported at the new position. Each flag is judged alone:
  // for a down and up in one event, swallowing the down still offers the up.
  for (const ButtonFlag& button : kButtonFlags) {
    if ((event.flags & button.flag) && offer(button.action, position(), 0)) {
      std::lock_guard lock(mutex_);
      PressLocked(button.key, button.down);
    }
  }
  // The answer only counts towards the summary, as no wheel state is kept.
  if (event.flags & mouse_flag::kWheel) offer(MouseAction::kWheel, position(), event.data);
  event.hooked = Summary(hooked, passed, swallowed);
  std::lock_guard lock(mutex_);
  Record(event);
}

// The event is logged even if a hook swallows it; only the key state is then left alone.
void VirtualInput::KeyNow(InjectedInput event) {
  const bool down = (event.flags & key_flag::kKeyUp) == 0;
  const bool hooked = hooks_.Installed() && !input_elsewhere_.load();
  bool pass = true;
  if (hooked) {
    bool alt_held = false;
    {
      std::lock_guard lock(mutex_);
      // This is Alt's state before the event, so Alt's own release still finds it held.
      alt_held = down_[virtual_key::kMenu];
    }
    const bool is_alt = GenericKey(event.virtual_key) == virtual_key::kMenu;
    // Pressing Alt, pressing F, releasing F and releasing Alt are all system events: the first
    // through is_alt, the others through alt_held.
    const bool system = event.virtual_key == kF10 || (down ? alt_held || is_alt : alt_held);
    KeyHookEvent seen;
    seen.action = down ? (system ? KeyAction::kSystemDown : KeyAction::kDown)
                       : (system ? KeyAction::kSystemUp : KeyAction::kUp);
    seen.virtual_key = event.virtual_key;
    seen.scan_code = event.scan_code;
    seen.injected = IsInjected(event.kind);
    seen.own_input = seen.injected;  // the only program that injects on this PC is the one under test
    seen.flags = ((event.flags & key_flag::kExtendedKey) ? hook_flag::kKeyExtended : 0) |
                 (seen.injected ? hook_flag::kKeyInjected : 0) |
                 ((alt_held || (down && is_alt)) ? hook_flag::kKeyAltDown : 0) |
                 (down ? 0 : hook_flag::kKeyUp);
    pass = hooks_.Offer(seen) == HookVerdict::kPass;
  }
  event.hooked = Summary(hooked, pass ? 1 : 0, pass ? 0 : 1);
  std::lock_guard lock(mutex_);
  Record(event);
  if (!pass) return;
  PressLocked(event.virtual_key, down);
  // Without this a left or right Alt would not set the generic state that alt_held reads.
  if (GenericKey(event.virtual_key) != event.virtual_key) PressLocked(GenericKey(event.virtual_key), down);
}

bool VirtualInput::SetCursorPosition(int32_t x, int32_t y) {
  // SetCursorPos is no input event: the hooks do not see it.
  std::lock_guard lock(mutex_);
  // The log keeps the requested position, even where MoveLocked clips it.
  Record({InjectedInput::Kind::kSetCursor, 0, x, y, 0, 0, 0});
  MoveLocked(x, y);
  return true;
}

CursorPoint VirtualInput::CursorPosition() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

// The high bit means held and the low bit toggled. A key that is both gives 0x8001, which is
// negative as int16_t.
int16_t VirtualInput::KeyState(uint8_t virtual_key) {
  std::lock_guard lock(mutex_);
  uint16_t state = (down_[virtual_key] ? 0x8000 : 0) | (toggled_[virtual_key] ? 1 : 0);
  return static_cast<int16_t>(state);
}

std::vector<InjectedInput> VirtualInput::Injected() const {
  std::lock_guard lock(mutex_);
  return injected_;
}

// Empties the log only; the input tick keeps its count.
void VirtualInput::ClearInjected() {
  std::lock_guard lock(mutex_);
  injected_.clear();
}

// Sets the toggle without an event; the next press flips it from here.
void VirtualInput::SetToggle(uint8_t virtual_key, bool on) {
  std::lock_guard lock(mutex_);
  toggled_[virtual_key] = on;
}

// Compares the report with the last one. Going from modifiers 0x02 with usage 4 to modifiers 0
// with usage 5 gives three events: modifier 0xE1 up, key 4 up, key 5 down.
void VirtualInput::ApplyKeyboardReport(uint8_t modifiers, uint8_t usage) {
  // Held across the deliveries, so two reports keep their order.
  std::lock_guard lock(report_mutex_);
  // The keyboard driver makes a scan code of each usage; the layout makes the virtual key of it.
  auto key_event = [this](uint8_t usage_of_key, bool down) {
    KeyPosition position = KeyPositionOfUsage(usage_of_key);
    uint8_t key = layout_.VirtualKeyAt(position);
    // A position without a virtual key in this layout makes no event.
    if (!key) return;
    uint32_t flags = (down ? 0u : key_flag::kKeyUp) | (position.extended ? key_flag::kExtendedKey : 0u);
    DeliverKey({InjectedInput::Kind::kCableKey, flags, 0, 0, 0, key, position.scan_code});
  };
  for (int bit = 0; bit < 8; ++bit) {
    bool was = report_modifiers_ & (1 << bit), is = modifiers & (1 << bit);
    if (was != is) key_event(static_cast<uint8_t>(0xE0 + bit), is);
  }
  report_modifiers_ = modifiers;
  // A key still held makes no event, so reports cause no repeats. report_key_ keeps the usage
  // code, and the release looks up its position and virtual key again.
  if (usage != report_key_) {
    if (report_key_) key_event(report_key_, false);
    if (usage) key_event(usage, true);
    report_key_ = usage;
  }
}

// All changes of one report travel as one event. If buttons go from 1 to 2, the flags hold left up
// and right down, which MouseNow offers in that order.
void VirtualInput::ApplyMouseReport(uint8_t buttons, int8_t dx, int8_t dy, int8_t wheel) {
  std::lock_guard lock(report_mutex_);
  uint32_t flags = (dx || dy) ? mouse_flag::kMove : 0;
  const std::pair<uint8_t, uint32_t> button_flags[] = {
      {1, mouse_flag::kLeftDown}, {2, mouse_flag::kRightDown}, {4, mouse_flag::kMiddleDown}};
  for (const auto& [bit, down_flag] : button_flags) {
    bool was = report_buttons_ & bit, is = buttons & bit;
    if (was != is) flags |= is ? down_flag : down_flag << 1;  // each "up" flag is its "down" shifted once
  }
  report_buttons_ = buttons;
  if (wheel) flags |= mouse_flag::kWheel;
  if (flags == 0) return;  // nothing changed
  // The report counts whole notches, while the event carries 120 for each, so -1 becomes -120.
  DeliverMouse({InjectedInput::Kind::kCableMouse, flags, dx, dy, wheel * 120, 0, 0}, false);
}

void VirtualInput::UserMouseMove(int32_t dx, int32_t dy) {
  DeliverMouse({InjectedInput::Kind::kUserMouse, mouse_flag::kMove, dx, dy, 0, 0, 0}, false);
}

// The true makes TargetLocked take x and y as screen pixels, unscaled.
void VirtualInput::UserMouseTo(int32_t x, int32_t y) {
  DeliverMouse({InjectedInput::Kind::kUserMouse, mouse_flag::kMove | mouse_flag::kAbsolute, x, y, 0, 0, 0},
               true);
}

void VirtualInput::UserButton(Button button, bool down) {
  uint32_t flag = button == Button::kLeft    ? mouse_flag::kLeftDown
                  : button == Button::kRight ? mouse_flag::kRightDown
                                             : mouse_flag::kMiddleDown;
  DeliverMouse({InjectedInput::Kind::kUserMouse, down ? flag : flag << 1, 0, 0, 0, 0, 0}, false);
}

// The amount goes through unscaled: one notch is 120 here, not 1.
void VirtualInput::UserWheel(int32_t amount) {
  DeliverMouse({InjectedInput::Kind::kUserMouse, mouse_flag::kWheel, 0, 0, amount, 0, 0}, false);
}

void VirtualInput::UserKey(uint8_t virtual_key, bool down) {
  KeyPosition position = layout_.PositionOf(virtual_key);
  uint32_t flags = (down ? 0u : key_flag::kKeyUp) | (position.extended ? key_flag::kExtendedKey : 0u);
  DeliverKey({InjectedInput::Kind::kUserKey, flags, 0, 0, 0, virtual_key, position.scan_code});
}

// A position that the layout maps to 0 still makes an event, unlike in a cable report.
void VirtualInput::UserScan(KeyPosition position, bool down) {
  uint32_t flags = (down ? 0u : key_flag::kKeyUp) | (position.extended ? key_flag::kExtendedKey : 0u);
  DeliverKey(
      {InjectedInput::Kind::kUserKey, flags, 0, 0, 0, layout_.VirtualKeyAt(position), position.scan_code});
}

// A count of logged events, not a time. Swallowed events raise it too; SetCursorPosition does not.
uint32_t VirtualInput::LastInputTick() {
  return input_tick_.load();
}

void VirtualInput::Record(const InjectedInput& event) {
  if (event.kind != InjectedInput::Kind::kSetCursor) input_tick_.fetch_add(1);
  if (injected_.size() >= kInjectedKept)
    injected_.erase(injected_.begin(), injected_.begin() + kInjectedKept / 2);
  injected_.push_back(event);
}

// The old down_ value tells a press from a repeat, so it must be read before it is overwritten.
void VirtualInput::PressLocked(uint8_t virtual_key, bool down) {
  // A press (not a repeat) flips the key's toggle, as the system keeps it for every key.
  if (down && !down_[virtual_key]) toggled_[virtual_key] = !toggled_[virtual_key];
  down_[virtual_key] = down;
}

CursorPoint VirtualInput::TargetLocked(uint32_t flags, int32_t dx, int32_t dy, bool absolute_pixels) const {
  if (absolute_pixels) return {dx, dy};
  // On a screen 1920 wide, 32768 gives 960 and 65535 gives 1919, the last column. The product is
  // taken in 64 bits so that it cannot overflow.
  if (flags & mouse_flag::kAbsolute) {
    // 0..65535 spans the primary screen.
    return {static_cast<int32_t>(int64_t{dx} * screen_.width / 65536),
            static_cast<int32_t>(int64_t{dy} * screen_.height / 65536)};
  }
  return {cursor_.x + dx, cursor_.y + dy};
}

void VirtualInput::MoveLocked(int32_t x, int32_t y) {
  // Onto the nearest monitor: the desktop is their union, not the rectangle around them.
  int64_t best = -1;
  // Take one monitor with columns 0..1919 and rows 0..1079, and another with columns 1920..3199
  // and rows 0..719. The point (2000, 900) is 81 pixels from the first and 181 from the second, so
  // the cursor lands on (1919, 900). On a tie the monitor listed first wins.
  for (const MonitorRect& m : monitors_) {
    CursorPoint on{std::clamp(x, m.left, m.right() - 1), std::clamp(y, m.top, m.bottom() - 1)};
    int64_t distance = int64_t{on.x - x} * (on.x - x) + int64_t{on.y - y} * (on.y - y);
    if (best < 0 || distance < best) {
      best = distance;
      cursor_ = on;
    }
  }
}

}  // namespace halvex::platform
