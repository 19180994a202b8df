// Windows-style paths on a virtual PC: "C:\\a\\b" lives at <root>/C/a/b, matched without regard to case.
#pragma once

#include <filesystem>
#include <string>

namespace halvex::platform {

// Maps an absolute Windows path ("X:\\..." or "X:/...") or one relative to `current_folder` (itself
// absolute Windows-style) to a host path under `root`, read as the system reads it (windows_names.h:
// trailing dots and blanks dropped, forbidden characters and device names refused). Empty for names
// that are no files ("\\\\.\\X:", UNC paths, ".." above the root, device names).
// Paths of the long-path form ("\\\\?\\C:\\...") are taken literally and may be of any length;
// any other path is refused from MAX_PATH on, as the system refuses it.
std::filesystem::path MapWindowsPath(const std::filesystem::path& root, const std::string& current_folder,
                                     const std::string& windows_path);

inline constexpr const char* kLongPathPrefix = "\\\\?\\";
inline constexpr size_t kMaxPath = 260;

// The full path the system makes of `windows_path` ("X:\\a\\b", read by the rules above); empty when
// it names no file.
std::string FullWindowsPath(const std::string& current_folder, const std::string& windows_path);
// What the files backend hands the system: the full path in the long-path form, so that paths past
// MAX_PATH work; a path that names no file is left as it is (and refused).
std::string LongPathForm(const std::string& current_folder, const std::string& windows_path);
// The folder part of a Windows path ("C:\\a\\b.exe" gives "C:\\a"); a path without a backslash as it is.
std::string WindowsFolderOf(const std::string& windows_path);

}  // namespace halvex::platform
