// The clipboard's Unicode text (CF_UNICODETEXT).
#include "platform/win32/win32_clipboard.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace halvex::platform {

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
  if (!OpenClipboard(nullptr)) {
    GlobalFree(memory);
    return false;
  }
  EmptyClipboard();
  bool stored = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  CloseClipboard();
  if (!stored) GlobalFree(memory);  // the system owns the memory only when it took it
  return stored;
}

bool Win32Clipboard::GetText(std::u16string* text) {
  if (!OpenClipboard(nullptr)) return false;
  bool got = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* chars = static_cast<const char16_t*>(GlobalLock(data))) {
      // Another program's text need not be terminated: never read past its block.
      size_t limit = GlobalSize(data) / sizeof(char16_t);
      size_t length = 0;
      while (length < limit && chars[length] != u'\0') ++length;
      text->assign(chars, length);
      GlobalUnlock(data);
      got = true;
    }
  }
  CloseClipboard();
  return got;
}

uint32_t Win32Clipboard::SequenceNumber() {
  return GetClipboardSequenceNumber();
}

}  // namespace halvex::platform
