/*
 * Turns Windows-style path text into host paths below a root folder. FullWindowsPath is the text
 * half: it settles drive, current folder, "." and ".." and yields "X:\a\b", or nothing for a
 * refused path. MapWindowsPath is the disk half: it walks the components from the drive's folder
 * down and looks up the host spelling at each level, so its answer depends on what exists at that
 * moment. LongPathForm joins the two, since its prefix sends MapWindowsPath into the literal
 * branch, where the kMaxPath limit does not apply.
 */
#include "platform/virtual/pc/virtual_paths.h"

#include <cctype>
#include <system_error>
#include <vector>

#include "platform/utf8.h"
#include "platform/windows_names.h"

namespace halvex::platform {
namespace {

// Compares byte by byte with the C library's tolower, so which letters fold depends on the process
// locale; in the default "C" locale these are A to Z.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Empty pieces are dropped: "\a\\b\" gives a and b. A trailing separator leaves no trace here,
// which is why FullWindowsPath looks at the last character itself.
std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

bool IsDriveSpec(const std::string& s) {
  return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// Names are UTF-8 whatever the host's code page (a Windows host reads a plain string in its own).
std::filesystem::path Utf8Name(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// Picks the existing entry of `folder` that matches `name` without case, or `name` itself.
std::filesystem::path MatchEntry(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  std::filesystem::path exact = folder / Utf8Name(name);
  // An exact hit wins over the scan below, which matters on a host where "Data" and "data" can
  // exist side by side.
  if (std::filesystem::exists(exact, ec)) return exact;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::u8string found = entry.path().filename().u8string();
    if (EqualNoCase(std::string(found.begin(), found.end()), name)) return entry.path();
  }
  // A name not found keeps the caller's spelling, so a file about to be created still gets a host
  // path.
  return exact;
}

}  // namespace

std::string WindowsFolderOf(const std::string& windows_path) {
  size_t cut = windows_path.find_last_of('\\');
  return cut == std::string::npos ? windows_path : windows_path.substr(0, cut);
}

std::string FullWindowsPath(const std::string& current_folder, const std::string& windows_path) {
  if (windows_path.empty()) return {};
  if (windows_path.rfind("\\\\", 0) == 0 || windows_path.rfind("//", 0) == 0) return {};
  std::string full = windows_path;
  if (!IsDriveSpec(full)) {
    if (full[0] == '\\' || full[0] == '/') {
      full = current_folder.substr(0, 2) + full;  // rooted on the current drive
    } else {
      full = current_folder + "\\" + full;
    }
  }
  // Still without a drive when the current folder has none.
  if (!IsDriveSpec(full)) return {};
  std::string result(1, static_cast<char>(std::toupper(static_cast<unsigned char>(full[0]))));
  result += ":";
  std::vector<std::string> parts = SplitComponents(full.substr(2));
  const bool ends_in_separator = full.back() == '\\' || full.back() == '/';
  std::vector<std::string> resolved;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      // Nothing is left to step out of: "C:\a\..\b" resolves to "C:\b", but "C:\..\b" is refused
      // rather than held at the root.
      if (resolved.empty()) return {};
      resolved.pop_back();
      continue;
    }
    std::u16string wide = Utf16FromUtf8(part);
    for (char16_t c : wide) {
      // A colon past the drive names a stream of a file, which the PC does not keep.
      if (c == u':' || windows_names::IsForbiddenCharacter(c)) return {};
    }
    const bool last = i + 1 == parts.size() && !ends_in_separator;
    std::u16string_view stored = windows_names::AsStored(wide, last);
    if (windows_names::IsDeviceName(stored)) return {};
    if (stored.empty()) continue;  // "x\. ." names x itself
    resolved.push_back(Utf8FromUtf16(stored));
  }
  // A bare drive keeps its backslash ("C:\"); longer results end without one.
  if (resolved.empty()) return result + "\\";
  for (const auto& part : resolved) result += "\\" + part;
  return result;
}

// Text that already has the prefix comes back unchanged, so applying this twice does no harm. A
// refused path goes back without the prefix, and MapWindowsPath then refuses it by the same rules.
std::string LongPathForm(const std::string& current_folder, const std::string& windows_path) {
  if (windows_path.rfind(kLongPathPrefix, 0) == 0) return windows_path;
  std::string full = FullWindowsPath(current_folder, windows_path);
  return full.empty() ? windows_path : kLongPathPrefix + full;
}

std::filesystem::path MapWindowsPath(const std::filesystem::path& root, const std::string& current_folder,
                                     const std::string& windows_path) {
  std::vector<std::string> resolved;
  std::string drive;
  if (windows_path.rfind(kLongPathPrefix, 0) == 0) {
    // The long-path form is taken as it is written: no "/" for "\\", no steps, no trailing dots or
    // blanks dropped, no devices; only what the file system itself refuses.
    std::string rest = windows_path.substr(std::string_view(kLongPathPrefix).size());
    if (!IsDriveSpec(rest) || (rest.size() > 2 && rest[2] != '\\')) return {};
    drive = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0]))));
    size_t start = 3;
    // Runs one step past the end so that the last component is closed too: for "C:\a\b" (six
    // characters) the parts are cut at i = 4 and i = 6.
    for (size_t i = 3; i <= rest.size(); ++i) {
      if (i < rest.size() && rest[i] != '\\') continue;
      std::string part = rest.substr(start, i - start);
      start = i + 1;
      if (part.empty()) continue;
      if (part == "." || part == "..") return {};
      for (char16_t c : Utf16FromUtf8(part)) {
        if (c == u':' || c == u'/' || windows_names::IsForbiddenCharacter(c)) return {};
      }
      resolved.push_back(part);
    }
  } else {
    // The length is counted in UTF-16 units, not UTF-8 bytes, so accented letters do not use up
    // the limit faster.
    std::string full = FullWindowsPath(current_folder, windows_path);
    // Without the long-path form, no path reaches MAX_PATH (260 with its terminator).
    if (full.empty() || Utf16FromUtf8(full).size() >= kMaxPath) return {};
    drive = full.substr(0, 1);
    resolved = SplitComponents(full.substr(2));
  }
  std::filesystem::path host = root / drive;
  // The matched folder of one level is where the next is searched. From the first missing
  // component on, the rest is appended as spelled.
  for (const auto& part : resolved) host = MatchEntry(host, part);
  return host;
}

}  // namespace halvex::platform
