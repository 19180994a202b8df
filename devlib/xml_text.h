// Byte-string helpers of the XML reader: trimming, case-blind comparison, entity decoding.
#pragma once

#include <string>
#include <string_view>

namespace halvex::devlib {

// Without leading and trailing white space (space, tab, CR, LF, VT, FF).
std::string_view TrimXmlSpace(std::string_view text);

// Equal when the bytes match with ASCII letters compared regardless of case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Every occurrence of `from` replaced by `to`, scanning left to right; replacements are not rescanned.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

// "&lt;", "&gt;", "&dq;" and then "&amp;", each decoded over the whole text in that order, so that
// "&amp;lt;" becomes "&lt;" and not "<".
std::string DecodeXmlEntities(std::string text);

}  // namespace halvex::devlib
