// Where a received entry may land: names the peer sends are joined to the Desktop folder, so a name
// that could reach outside it, name a device instead of a file, or disguise what it is is refused;
// and a file never replaces one the user already has there.
#pragma once

#include <string>
#include <string_view>

namespace halvex::tray {

enum class NameRefusal {
  kNone,
  kEmpty,               // no name at all
  kRooted,              // begins with "\" (or "/"): the root of the drive, or another computer
  kColon,               // a drive colon ("C:x"), or a colon naming a stream of a file
  kParentComponent,     // a ".." component (also "..." and dots with blanks, which Windows reads as "..")
  kEmptyComponent,      // a component of only a dot or blanks, which Windows drops
  kControlCharacter,    // characters 0..31
  kDirectionControl,    // U+202A..U+202E, U+2066..U+2069: they show "exe.txt" for "txt.exe"
  kForbiddenCharacter,  // < > " | ? *
  kDeviceName,  // CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9 (and with superscript digits), any extension
};

// A received name checked, and where it lands below the Desktop.
struct DesktopName {
  NameRefusal refusal = NameRefusal::kNone;
  // UTF-8, components as Windows stores them (no trailing dots or blanks) joined by "\", ending in
  // "\" for a folder; empty when refused.
  std::string relative;
  bool IsFolder() const { return !relative.empty() && relative.back() == '\\'; }
};

// The one decision on a received name, taken by the receiver, the journal and the fuzz target's check;
// the Windows rules under it (platform/windows_names.h) are also how the virtual PC reads a path.
DesktopName ResolveDesktopName(std::u16string_view name);
DesktopName ResolveDesktopName(std::string_view utf8_name);

// What the memo tells the user about a refused name.
std::string RefusalText(NameRefusal refusal);

// "folder\stem (n).ext" for "folder\stem.ext" (the extension from the last dot of the last component,
// unless that dot begins the component); a folder path (ending in "\") is returned unchanged.
std::string NumberedName(const std::string& path, int number);

}  // namespace halvex::tray
