// The clipboard's Unicode text (CF_UNICODETEXT) and the marks beside it.
#include "platform/win32/win32_clipboard.h"

#include <cstring>
#include <string>

namespace halvex::platform {

HWND Win32Clipboard::OwnerWindow() {
  if (!owner_)
    owner_ = CreateWindowExW(0, L"STATIC", L"HalvexClipboardOwner", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  return owner_;
}

bool Win32Clipboard::SetText(const std::u16string& text) {
  std::u16string content = text.substr(0, text.find(u'\0'));
  size_t bytes = (content.size() + 1) * sizeof(char16_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return false;
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    return false;
  }
  std::memcpy(target, content.c_str(), bytes);
  GlobalUnlock(memory);
  HWND owner = OwnerWindow();
  if (!owner || !OpenWithRetry(clock_, [owner] { return OpenClipboard(owner) != 0; })) {
    GlobalFree(memory);
    return false;
  }
  EmptyClipboard();
  bool stored = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  CloseClipboard();
  if (!stored) GlobalFree(memory);  // the system owns the memory only when it took it
  return stored;
}

ClipboardMarks Win32Clipboard::ReadMarks() {
  ClipboardMarks marks;
  marks.exclude_from_monitor_processing = exclude_format_ && IsClipboardFormatAvailable(exclude_format_);
  if (HANDLE data = history_format_ ? GetClipboardData(history_format_) : nullptr) {
    if (GlobalSize(data) >= sizeof(DWORD)) {
      if (const void* value = GlobalLock(data)) {
        DWORD allowed = 0;
        std::memcpy(&allowed, value, sizeof allowed);
        marks.can_include_in_history = allowed;
        GlobalUnlock(data);
      }
    }
  }
  return marks;
}

ClipboardReading Win32Clipboard::Read() {
  ClipboardReading reading;
  if (!OpenWithRetry(clock_, [] { return OpenClipboard(nullptr) != 0; })) return reading;
  reading.opened = true;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* chars = static_cast<const char16_t*>(GlobalLock(data))) {
      // Another program's text need not be terminated: never read past its block.
      size_t limit = GlobalSize(data) / sizeof(char16_t);
      size_t length = 0;
      while (length < limit && chars[length] != u'\0') ++length;
      reading.text.assign(chars, length);
      reading.has_text = true;
      GlobalUnlock(data);
    }
  }
  reading.marks = ReadMarks();
  CloseClipboard();
  return reading;
}

uint32_t Win32Clipboard::SequenceNumber() {
  return GetClipboardSequenceNumber();
}

}  // namespace halvex::platform
