// Text between our UTF-8 strings and the system's wide (UTF-16) calls.
#pragma once

#include <string>
#include <string_view>

namespace halvex::platform {

// A caller may still hold text in the system code page (from an ANSI call): text that is not UTF-8
// is read in that code page, so nothing it names changes.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace halvex::platform
