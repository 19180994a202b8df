/*
 * Converts text between UTF-8 and wide strings by way of UTF-16, copying code units one for one.
 */
#include "platform/win32/win32_wide.h"

#include <windows.h>

#include "platform/utf8.h"

namespace halvex::platform {

std::wstring WideFromUtf8(std::string_view text) {
  if (IsUtf8(text)) {
    std::u16string wide = Utf16FromUtf8(text);
    return std::wstring(wide.begin(), wide.end());
  }
  // The first call only measures; a result of 0, as on failure, yields an empty string.
  int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0)
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  return Utf8FromUtf16(std::u16string(text.begin(), text.end()));
}

}  // namespace halvex::platform
