#include "platform/windows_names.h"

#include <array>

namespace halvex::platform::windows_names {
namespace {

char16_t Upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool EqualsUpper(std::u16string_view text, std::u16string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (Upper(text[i]) != upper[i]) return false;
  }
  return true;
}

// The system counts the superscript digits one, two and three among the port numbers.
bool IsPortDigit(char16_t c) {
  return (c >= u'1' && c <= u'9') || c == u'\u00b9' || c == u'\u00b2' || c == u'\u00b3';
}

}  // namespace

std::u16string_view AsStored(std::u16string_view component, bool last) {
  if (component == u"." || component == u"..") return component;
  if (!last) {
    if (!component.empty() && component.back() == u'.') component.remove_suffix(1);
    return component;
  }
  while (!component.empty() && (component.back() == u'.' || component.back() == u' '))
    component.remove_suffix(1);
  return component;
}

bool IsForbiddenCharacter(char16_t c) {
  if (c < 32) return true;
  switch (c) {
    case u'<':
    case u'>':
    case u'"':
    case u'|':
    case u'?':
    case u'*':
    case u'\\':
    case u'/':
      return true;
    default:
      return false;
  }
}

bool IsDeviceName(std::u16string_view component) {
  std::u16string_view stem = component.substr(0, component.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  static constexpr std::array<std::u16string_view, 4> kPlain = {u"CON", u"PRN", u"AUX", u"NUL"};
  for (std::u16string_view device : kPlain) {
    if (EqualsUpper(stem, device)) return true;
  }
  return stem.size() == 4 &&
         (EqualsUpper(stem.substr(0, 3), u"COM") || EqualsUpper(stem.substr(0, 3), u"LPT")) &&
         IsPortDigit(stem[3]);
}

}  // namespace halvex::platform::windows_names
