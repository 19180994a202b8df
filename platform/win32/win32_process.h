// Process facet on Windows: module paths, the Windows folder, the system version, debug output, and
// loading libraries (win32_library.cpp).
#pragma once

#include "platform/process.h"

namespace halvex::platform {

class Win32Process : public Process {
 public:
  std::string ExecutablePath() override;
  std::string LibraryModulePath() override;
  std::string WindowsDirectory() override;
  SystemVersion Version() override;
  void DebugOutput(const std::string& text) override;
  std::unique_ptr<LoadedLibrary> OpenLibrary(const std::string& file_name, uint32_t* error) override;
};

}  // namespace halvex::platform
