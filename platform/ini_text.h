// Reading one value out of the text of an INI file, the way the system's private-profile call does
// (see platform/ini.h for the rules). Shared by the virtual backend and the tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvex::platform {

std::optional<std::string> FindIniValue(std::string_view content, std::string_view section,
                                        std::string_view key);

}  // namespace halvex::platform
