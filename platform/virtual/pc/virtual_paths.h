// Windows-style paths on a virtual PC: "C:\\a\\b" lives at <root>/C/a/b, matched without regard to case.
#pragma once

#include <filesystem>
#include <string>

namespace halvex::platform {

// Maps an absolute Windows path ("X:\\..." or "X:/...") or one relative to `current_folder` (itself
// absolute Windows-style) to a host path under `root`, read as the system reads it (windows_names.h:
// trailing dots and blanks dropped, forbidden characters and device names refused). Empty for names
// that are no files ("\\\\.\\X:", UNC paths, ".." above the root, device names).
std::filesystem::path MapWindowsPath(const std::filesystem::path& root, const std::string& current_folder,
                                     const std::string& windows_path);

}  // namespace halvex::platform
