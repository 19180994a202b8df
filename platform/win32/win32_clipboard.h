// Clipboard facet on Windows: CF_UNICODETEXT, with the registered formats password managers mark
// their copies with; every opening retried briefly, text set with a message-only owner window.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "platform/clipboard.h"

namespace halvex::platform {

class Win32ClipboardListener;

class Win32Clipboard : public Clipboard {
 public:
  explicit Win32Clipboard(Clock& clock);
  ~Win32Clipboard() override;
  bool SetText(const std::u16string& text) override;
  ClipboardReading Read() override;
  uint32_t SequenceNumber() override;
  // AddClipboardFormatListener on a message-only window of the calling (UI) thread.
  void SetOnChange(std::function<void()> on_change) override;

 private:
  // The window that owns what this program sets (EmptyClipboard with no window leaves the clipboard
  // without an owner, and SetClipboardData then fails on Windows); made on first use, on the
  // calling thread.
  HWND OwnerWindow();
  ClipboardMarks ReadMarks();

  Clock& clock_;
  UINT exclude_format_;
  UINT history_format_;
  HWND owner_ = nullptr;
  std::unique_ptr<Win32ClipboardListener> listener_;
};

}  // namespace halvex::platform
