// Clipboard facet on Windows.
#pragma once

#include <functional>
#include <memory>

#include "platform/clipboard.h"

namespace halvex::platform {

class Win32ClipboardListener;

class Win32Clipboard : public Clipboard {
 public:
  Win32Clipboard();
  ~Win32Clipboard() override;
  bool SetText(const std::u16string& text) override;
  bool GetText(std::u16string* text) override;
  uint32_t SequenceNumber() override;
  // AddClipboardFormatListener on a message-only window of the calling (UI) thread.
  void SetOnChange(std::function<void()> on_change) override;

 private:
  std::unique_ptr<Win32ClipboardListener> listener_;
};

}  // namespace halvex::platform
