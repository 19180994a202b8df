// Files in memory behind a check of every path written, created or removed: read as Windows reads it,
// it must stay inside the Desktop folder, and below it be a name the receiver's own rules accept. The
// first one that does not stops the run. For the targets that fuzz the file receive actions.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/memory_files.h"
#include "fuzz/not_fuzzed.h"
#include "tray/Transfer_desktop_names.h"

namespace halvex::fuzzing {

class DesktopGuard : public platform::Files {
 public:
  explicit DesktopGuard(std::string desktop) : desktop_(std::move(desktop)) {}

  HALVEX_NOT_FUZZED std::unique_ptr<platform::File> Open(const std::string& path, platform::OpenMode mode,
                                                         uint32_t* error) override {
    if (mode != platform::OpenMode::kReadExisting) Check(path);
    return files_.Open(path, mode, error);
  }
  HALVEX_NOT_FUZZED bool Exists(const std::string& path) override { return files_.Exists(path); }
  HALVEX_NOT_FUZZED bool Delete(const std::string& path) override {
    Check(path);
    return files_.Delete(path);
  }
  HALVEX_NOT_FUZZED bool CreateFolders(const std::string& path) override {
    Check(path);
    return files_.CreateFolders(path);
  }
  HALVEX_NOT_FUZZED bool IsFolder(const std::string& path) override { return files_.IsFolder(path); }

  // The files behind the guard.
  MemoryFiles& files() { return files_; }

 private:
  HALVEX_NOT_FUZZED void Check(const std::string& path) const {
    if (!InsideDesktop(path)) {
      std::fprintf(stderr, "outside the Desktop: %s\n", path.c_str());
      std::abort();
    }
    // And below it, only names the receiver's own rules accept, spelled as they land (no control or
    // direction characters, no trailing dots or blanks, no devices).
    std::string rest = path.substr(std::min(path.size(), desktop_.size() + 1));
    if (!rest.empty() && rest != "\\" && tray::ResolveDesktopName(std::string_view(rest)).relative != rest) {
      std::fprintf(stderr, "a name the receiver refuses: %s\n", path.c_str());
      std::abort();
    }
  }
  // The Desktop's path (without regard to case), then components that never climb above it. Windows
  // drops trailing dots and blanks, so ". ." climbs like ".."; a colon names another drive or a stream.
  // The Desktop itself may be named: creating it, or failing to open it as a file, is harmless.
  HALVEX_NOT_FUZZED bool InsideDesktop(std::string_view path) const {
    std::string_view desktop = desktop_;
    if (path.size() < desktop.size()) return false;
    for (size_t i = 0; i < desktop.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(path[i])) !=
          std::tolower(static_cast<unsigned char>(desktop[i])))
        return false;
    }
    std::string_view rest = path.substr(desktop.size());
    if (!rest.empty() && rest[0] != '\\' && rest[0] != '/') return false;  // "Desktop2\\x"
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= rest.size(); ++i) {
      if (i < rest.size() && rest[i] != '\\' && rest[i] != '/') continue;
      std::string_view part = rest.substr(start, i - start);
      start = i + 1;
      if (part.find(':') != std::string_view::npos) return false;
      size_t trimmed = part.find_last_not_of(". ");
      if (trimmed == std::string_view::npos) {
        // Only dots and blanks: "" and "." stay, two dots or more climb.
        if (std::count(part.begin(), part.end(), '.') >= 2 && --depth < 0) return false;
      } else {
        ++depth;
      }
    }
    return true;
  }

  const std::string desktop_;
  MemoryFiles files_;
};

}  // namespace halvex::fuzzing
