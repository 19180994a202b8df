// Instance, input and clipboard facets on Windows.
#pragma once

#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/instance.h"

namespace halvex::platform {

// Declares three stateless adapters over process, input and clipboard calls; none has a data
// member of its own.
class Win32Instance : public Instance {
 public:
  bool MutexExists(const std::string& name) override;
  // The caller owns the returned mutex. Both out-parameters are optional and default to null.
  std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name, bool* already_existed = nullptr,
                                               uint32_t* error = nullptr) override;
  bool RestartSelf() override;
  void AwaitPredecessor(uint32_t timeout_ms) override;
  uint32_t SystemDefaultLocaleId() override;
};

// Deltas and positions are signed, so movement to the left or up can be passed.
class Win32Input : public Input {
 public:
  void MouseEvent(uint32_t flags, int32_t dx, int32_t dy, int32_t data) override;
  void KeyEvent(uint8_t virtual_key, uint8_t scan_code, uint32_t flags) override;
  bool SetCursorPosition(int32_t x, int32_t y) override;
  CursorPoint CursorPosition() override;
  int16_t KeyState(uint8_t virtual_key) override;
  ScreenMetrics Screen() override;
  // In win32_input_hooks.cpp.
  std::unique_ptr<InputHook> InstallMouseHook(MouseHookProc proc) override;
  // Like the mouse hook, the installed hook is an object the caller owns.
  std::unique_ptr<InputHook> InstallKeyboardHook(KeyboardHookProc proc) override;
};

// Text crosses this interface as UTF-16, unlike the narrow strings of labels and captions.
class Win32Clipboard : public Clipboard {
 public:
  bool SetText(const std::u16string& text) override;
  bool GetText(std::u16string* text) override;
  uint32_t SequenceNumber() override;
};

}  // namespace halvex::platform
