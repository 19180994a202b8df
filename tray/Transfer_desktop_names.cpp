/*
 * Decides whether a name sent by the peer may be joined to the Desktop folder, and builds the
 * alternative names tried when a file is already there. The name is tested as a whole for a
 * leading separator and for a colon, then split so that each component is tested for climbing and
 * for device names; the first test that hits gives the refusal. The functions keep no state and
 * touch no file.
 */
#include "tray/Transfer_desktop_names.h"

#include <array>
#include <vector>

namespace halvex::tray {
namespace {

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

// The loop runs one step past the end so that the last part is stored too. Empty parts are
// skipped: "a\\b\" gives "a" and "b". The views point into the caller's text and must not outlive
// it.
std::vector<std::u16string_view> Components(std::u16string_view name) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      if (i > start) parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Windows drops trailing dots and blanks from a component, so "..", "... " and ". ." all climb.
bool ClimbsUp(std::u16string_view part) {
  size_t dots = 0;
  for (char16_t c : part) {
    if (c == u'.') {
      ++dots;
    } else if (c != u' ') {
      return false;
    }
  }
  // A single "." stays in the same folder and passes.
  return dots >= 2;
}

char16_t Upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool IsDeviceName(std::u16string_view part) {
  // The device is named by what comes before the first dot, blanks before it ignored.
  std::u16string_view stem = part.substr(0, part.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  std::u16string upper;
  for (char16_t c : stem) upper += Upper(c);
  static const std::array<std::u16string_view, 4> kPlain = {u"CON", u"PRN", u"AUX", u"NUL"};
  for (auto device : kPlain) {
    if (upper == device) return true;
  }
  // The length test keeps upper[3] in range and lets "COM10" through; "com7.txt" is caught by its
  // stem "COM7".
  if (upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT")) && upper[3] >= u'1' &&
      upper[3] <= u'9')
    return true;
  return false;
}

}  // namespace

NameRefusal CheckDesktopName(std::u16string_view name) {
  if (!name.empty() && IsSeparator(name[0])) return NameRefusal::kRooted;
  if (name.find(u':') != std::u16string_view::npos) return NameRefusal::kColon;
  for (std::u16string_view part : Components(name)) {
    if (ClimbsUp(part)) return NameRefusal::kParentComponent;
    if (IsDeviceName(part)) return NameRefusal::kDeviceName;
  }
  return NameRefusal::kNone;
}

std::string RefusalText(NameRefusal refusal) {
  switch (refusal) {
    case NameRefusal::kNone:
      break;
    case NameRefusal::kRooted:
      return "Refused: the name begins with \"\\\" and would leave the Desktop folder.";
    case NameRefusal::kColon:
      return "Refused: the name holds a colon and would leave the Desktop folder.";
    case NameRefusal::kParentComponent:
      return "Refused: the name climbs out of the Desktop folder (\"..\").";
    case NameRefusal::kDeviceName:
      return "Refused: the name is a device of the system, not a file.";
  }
  return {};
}

std::string NumberedName(const std::string& path, int number) {
  if (path.empty() || path.back() == '\\') return path;
  size_t component = path.find_last_of("\\/");
  component = component == std::string::npos ? 0 : component + 1;
  size_t dot = path.rfind('.');
  // The last dot may belong to a folder or begin the name; the number then goes at the end. With
  // 2, "a.b\c" becomes "a.b\c (2)" and "d\x.tar.gz" becomes "d\x.tar (2).gz".
  if (dot == std::string::npos || dot <= component) dot = path.size();
  return path.substr(0, dot) + " (" + std::to_string(number) + ")" + path.substr(dot);
}

}  // namespace halvex::tray
