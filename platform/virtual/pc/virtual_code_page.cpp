/*
 * Converts between UTF-8 and the bytes of ANSI calls, going through UTF-16 in both directions. The
 * language taken from the locale at construction decides between Windows-1252 and plain ASCII.
 * ASCII passes unchanged either way, and what cannot be mapped becomes a question mark.
 */
#include "platform/virtual/pc/virtual_code_page.h"

#include <array>

#include "platform/utf8.h"

namespace halvex::platform {
namespace {

// Windows-1252 at 0x80..0x9F; the bytes it leaves undefined stand for the C1 controls, as Windows maps them.
constexpr std::array<char16_t, 32> k1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsWesternLanguage(uint32_t primary) {
  switch (primary) {
    case 0x03:  // Catalan
    case 0x06:  // Danish
    case 0x07:  // German
    case 0x09:  // English
    case 0x0a:  // Spanish
    case 0x0b:  // Finnish
    case 0x0c:  // French
    case 0x0f:  // Icelandic
    case 0x10:  // Italian
    case 0x13:  // Dutch
    case 0x14:  // Norwegian
    case 0x16:  // Portuguese
    case 0x1d:  // Swedish
      return true;
    default:
      return false;
  }
}

}  // namespace

// The low ten bits of a locale id are its primary language: 0x0407 and 0x0807 both give 0x07,
// German.
VirtualCodePage::VirtualCodePage(uint32_t locale_id) : western_(IsWesternLanguage(locale_id & 0x3ff)) {}

std::string VirtualCodePage::FromUtf8(std::string_view utf8) const {
  std::string ansi;
  // Works by UTF-16 unit, so a character above U+FFFF gives two question marks.
  for (char16_t c : Utf16FromUtf8(utf8)) {
    if (c < 0x80) {
      ansi += static_cast<char>(c);
      continue;
    }
    char byte = '?';
    if (western_ && c >= 0xA0 && c <= 0xFF) byte = static_cast<char>(c);
    // The table is searched backwards from value to index: U+20AC is entry 0 and becomes byte
    // 0x80.
    for (size_t i = 0; western_ && i < k1252High.size(); ++i) {
      if (k1252High[i] == c) byte = static_cast<char>(0x80 + i);
    }
    ansi += byte;
  }
  return ansi;
}

std::string VirtualCodePage::ToUtf8(std::string_view ansi) const {
  std::u16string text;
  for (char b : ansi) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative and
    // pass for ASCII.
    auto byte = static_cast<unsigned char>(b);
    if (byte < 0x80) {
      text += static_cast<char16_t>(byte);
    } else if (!western_) {
      text += u'?';
    } else {
      text += byte < 0xA0 ? k1252High[byte - 0x80] : static_cast<char16_t>(byte);
    }
  }
  return Utf8FromUtf16(text);
}

}  // namespace halvex::platform
