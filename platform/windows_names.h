// Windows' own rules for the components of a path, written once: the receiver checks the names a
// peer sends against them, and the virtual PC reads paths by them as the system does.
#pragma once

#include <string_view>

namespace halvex::platform::windows_names {

// What the system keeps of a component: the last one of a path loses all its trailing dots and
// blanks, any other one trailing dot ("a.\b" is "a\b"). "." and ".." are not components but steps.
std::u16string_view AsStored(std::u16string_view component, bool last);

// A character no name may hold (the system answers ERROR_INVALID_NAME): 0..31, < > " | ? * and the
// separators. The colon is left to the caller: after a drive letter it is one, elsewhere it names a
// stream of a file.
bool IsForbiddenCharacter(char16_t c);

// CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9 and COM¹ COM² COM³ LPT¹ LPT² LPT³, in any case: what comes
// before the first dot, trailing blanks left out, names a device whatever the extension.
bool IsDeviceName(std::u16string_view component);

}  // namespace halvex::platform::windows_names
