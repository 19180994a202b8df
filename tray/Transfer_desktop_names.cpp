#include "tray/Transfer_desktop_names.h"

#include <algorithm>

#include "platform/utf8.h"
#include "platform/windows_names.h"

namespace halvex::tray {
namespace {

namespace names = platform::windows_names;

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

bool IsDirectionControl(char16_t c) {
  return (c >= u'\u202a' && c <= u'\u202e') || (c >= u'\u2066' && c <= u'\u2069');
}

NameRefusal CharacterRefusal(std::u16string_view name) {
  for (char16_t c : name) {
    if (c == u':') return NameRefusal::kColon;
    if (c < 32) return NameRefusal::kControlCharacter;
    if (IsDirectionControl(c)) return NameRefusal::kDirectionControl;
    if (!IsSeparator(c) && names::IsForbiddenCharacter(c)) return NameRefusal::kForbiddenCharacter;
  }
  return NameRefusal::kNone;
}

// One component as it lands; kNone with `stored` set, or why it may not.
NameRefusal CheckComponent(std::u16string_view part, std::u16string_view* stored) {
  // Every component loses its trailing dots and blanks, not only the last: a folder named "a." or
  // "a " is one Explorer cannot open or remove.
  *stored = names::AsStored(part, /*last=*/true);
  if (stored->empty() || *stored == u"." || *stored == u"..") {
    return std::count(part.begin(), part.end(), u'.') >= 2 ? NameRefusal::kParentComponent
                                                           : NameRefusal::kEmptyComponent;
  }
  if (names::IsDeviceName(part)) return NameRefusal::kDeviceName;
  return NameRefusal::kNone;
}

}  // namespace

DesktopName ResolveDesktopName(std::u16string_view name) {
  DesktopName result;
  auto refuse = [&](NameRefusal refusal) {
    result.refusal = refusal;
    result.relative.clear();
    return result;
  };
  if (name.empty()) return refuse(NameRefusal::kEmpty);
  if (IsSeparator(name[0])) return refuse(NameRefusal::kRooted);
  if (NameRefusal refusal = CharacterRefusal(name); refusal != NameRefusal::kNone) return refuse(refusal);
  std::u16string landing;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !IsSeparator(name[i])) continue;
    std::u16string_view part = name.substr(start, i - start);
    start = i + 1;
    if (part.empty()) continue;  // "a\\b" is "a\b"
    std::u16string_view stored;
    if (NameRefusal refusal = CheckComponent(part, &stored); refusal != NameRefusal::kNone)
      return refuse(refusal);
    if (!landing.empty()) landing += u'\\';
    landing += stored;
  }
  if (IsSeparator(name.back())) landing += u'\\';
  result.relative = platform::Utf8FromUtf16(landing);
  return result;
}

DesktopName ResolveDesktopName(std::string_view utf8_name) {
  if (!platform::IsUtf8(utf8_name)) return {NameRefusal::kForbiddenCharacter, {}};
  return ResolveDesktopName(platform::Utf16FromUtf8(utf8_name));
}

std::string RefusalText(NameRefusal refusal) {
  switch (refusal) {
    case NameRefusal::kNone:
      break;
    case NameRefusal::kEmpty:
      return "Refused: the name is empty.";
    case NameRefusal::kRooted:
      return "Refused: the name begins with \"\\\" and would leave the Desktop folder.";
    case NameRefusal::kColon:
      return "Refused: the name holds a colon and would leave the Desktop folder.";
    case NameRefusal::kParentComponent:
      return "Refused: the name climbs out of the Desktop folder (\"..\").";
    case NameRefusal::kEmptyComponent:
      return "Refused: a part of the name is only a dot or blanks.";
    case NameRefusal::kControlCharacter:
      return "Refused: the name holds a control character.";
    case NameRefusal::kDirectionControl:
      return "Refused: the name holds a character that turns the writing direction and could disguise its "
             "extension.";
    case NameRefusal::kForbiddenCharacter:
      return "Refused: the name holds a character Windows does not allow in a name.";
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
