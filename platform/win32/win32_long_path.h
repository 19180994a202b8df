// The path the files backend hands the system: a path of MAX_PATH or more in the long-path form
// ("\\?\C:\..." or "\\?\UNC\server\share\..."), made from the full path the system itself computes, so
// that such paths open instead of failing; a shorter one as it is.
#pragma once

#include <string>

namespace halvex::platform {

std::wstring SystemPath(const std::string& utf8_path);

}  // namespace halvex::platform
