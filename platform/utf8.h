// UTF-8 and UTF-16, the two encodings text crosses between: the programs keep paths and texts in UTF-8;
// the link, the clipboard and the system's wide calls speak UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace halvex::platform {

// A lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);
// An invalid or truncated sequence becomes U+FFFD, one per byte that starts it.
std::u16string Utf16FromUtf8(std::string_view text);
// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(std::string_view text);

}  // namespace halvex::platform
