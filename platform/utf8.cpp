/*
 * Converts text between UTF-8 and UTF-16 one code point at a time and checks UTF-8 for
 * well-formedness. Surrogate pairs are joined before AppendUtf8 writes them, and values from
 * DecodeOne above U+FFFF are split into pairs again. The two conversions put U+FFFD in place of
 * what they can't read and carry on, while IsUtf8 stops at the first failure of the same decoder.
 */
#include "platform/utf8.h"

namespace halvex::platform {
namespace {

// Expects a code point that is no surrogate; Utf8FromUtf16 replaces lone ones beforehand. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes the sequence at text[*i]; advances *i past it. False (with *i past the lead byte) when it is
// not well-formed.
bool DecodeOne(std::string_view text, size_t* i, char32_t* c) {
  unsigned char lead = static_cast<unsigned char>(text[*i]);
  int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
  // The last byte needed must lie inside the text. A failure skips only the lead, so a truncated
  // E2 82 yields two U+FFFD: 82 is tried as a lead next and refused.
  if (extra < 0 || *i + extra >= text.size()) {
    ++*i;
    return false;
  }
  char32_t value = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
  for (int k = 1; k <= extra; ++k) {
    unsigned char next = static_cast<unsigned char>(text[*i + k]);
    if ((next & 0xC0) != 0x80) {
      ++*i;
      return false;
    }
    value = (value << 6) | (next & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0, below the two-byte minimum of 0x80, so the overlong form is refused.
  if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) {
    ++*i;
    return false;
  }
  *i += 1 + extra;
  *c = value;
  return true;
}

}  // namespace

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; ++i consumes the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(c, &out);
  }
  return out;
}

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    if (!DecodeOne(text, &i, &c)) {
      out += u'\uFFFD';
    } else if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    if (!DecodeOne(text, &i, &c)) return false;
  }
  return true;
}

}  // namespace halvex::platform
