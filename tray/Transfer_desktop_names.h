// Where a received entry may land: names the peer sends are joined to the Desktop folder, so a name
// that could reach outside it (or name a device instead of a file) is refused; and a file never
// replaces one the user already has there.
#pragma once

#include <string>
#include <string_view>

namespace halvex::tray {

enum class NameRefusal {
  kNone,
  kRooted,           // begins with "\" (or "/"): the root of the drive, or another computer
  kColon,            // a drive colon ("C:x"), or a colon naming a stream of a file
  kParentComponent,  // a ".." component (also "..." and dots with trailing blanks, which Windows reads as
                     // "..")
  kDeviceName,       // CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, with any extension
};

NameRefusal CheckDesktopName(std::u16string_view name);

// What the memo tells the user about a refused name.
std::string RefusalText(NameRefusal refusal);

// "folder\stem (n).ext" for "folder\stem.ext" (the extension from the last dot of the last component,
// unless that dot begins the component); a folder path (ending in "\") is returned unchanged.
std::string NumberedName(const std::string& path, int number);

}  // namespace halvex::tray
