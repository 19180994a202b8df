// Global low-level input hooks (the input facet's WH_MOUSE_LL and WH_KEYBOARD_LL): what a hook sees of
// each keyboard and mouse event of the system, and how it answers.
// Contract for every backend (see Input::InstallMouseHook):
//  - A hook sees every hardware and every injected event before it takes effect, the newest hook
//    first. A swallowed event has no effect and reaches no older hook; a passed one goes on.
//  - The hook procedure runs on the thread that runs the program's message loop (the UI thread, which
//    installs the hooks). Events injected from inside a hook procedure reach the hooks after it returns.
//  - A hook procedure that does not answer within the system's hook time-out (300 ms) is passed over
//    for that event: the event goes on as if passed, whatever the procedure answers later. A hook that
//    times out repeatedly is removed without the program being told (Windows 7 and later).
//  - Destroying the InputHook removes the hook; do it on the UI thread, never from its own procedure.
#pragma once

#include <cstdint>
#include <functional>

namespace halvex::platform {

// The flags of MSLLHOOKSTRUCT and KBDLLHOOKSTRUCT (LLMHF_, LLKHF_).
namespace hook_flag {
inline constexpr uint32_t kMouseInjected = 0x01;
inline constexpr uint32_t kKeyExtended = 0x01;
inline constexpr uint32_t kKeyInjected = 0x10;
inline constexpr uint32_t kKeyAltDown = 0x20;
inline constexpr uint32_t kKeyUp = 0x80;
}  // namespace hook_flag

// The mouse message of the event.
enum class MouseAction : uint8_t {
  kMove,
  kLeftDown,
  kLeftUp,
  kRightDown,
  kRightUp,
  kMiddleDown,
  kMiddleUp,
  kWheel,
  kOther,
};

struct MouseHookEvent {
  MouseAction action = MouseAction::kMove;
  // Where the event puts the pointer, in screen pixels, before the system clips it to the screen (a
  // push past the edge reads as a position beyond it).
  int32_t x = 0;
  int32_t y = 0;
  int32_t wheel = 0;   // kWheel: the amount, +120 one notch away from the user
  uint32_t flags = 0;  // hook_flag::kMouse...
  bool injected = false;
  bool own_input = false;  // injected by this program through the input facet
};

// The keyboard message: key down or up, "system" when Alt is held (or for F10).
enum class KeyAction : uint8_t { kDown, kUp, kSystemDown, kSystemUp };

struct KeyHookEvent {
  KeyAction action = KeyAction::kDown;
  uint8_t virtual_key = 0;
  uint8_t scan_code = 0;
  uint32_t flags = 0;  // hook_flag::kKey...
  bool injected = false;
  bool own_input = false;  // injected by this program through the input facet
  bool Down() const { return action == KeyAction::kDown || action == KeyAction::kSystemDown; }
};

enum class HookVerdict : uint8_t { kPass, kSwallow };

using MouseHookProc = std::function<HookVerdict(const MouseHookEvent&)>;
using KeyboardHookProc = std::function<HookVerdict(const KeyHookEvent&)>;

// An installed hook; destroying it removes it (UnhookWindowsHookEx).
class InputHook {
 public:
  virtual ~InputHook() = default;
};

}  // namespace halvex::platform
