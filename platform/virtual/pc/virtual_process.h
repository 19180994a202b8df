// Process facet on the virtual PC: the program's and the library's paths and the Windows folder from
// the PC's settings, its version, debug output kept by the PC, and libraries opened by bare name from
// the program's folder or System32 on the PC's drive.
#pragma once

#include <memory>
#include <string>

#include "platform/process.h"

namespace halvex::platform {

class VirtualPc;

class VirtualProcess : public Process {
 public:
  explicit VirtualProcess(VirtualPc& pc) : pc_(pc) {}
  std::string ExecutablePath() override;
  std::string LibraryModulePath() override;
  std::string WindowsDirectory() override;
  SystemVersion Version() override;
  void DebugOutput(const std::string& text) override;
  std::unique_ptr<LoadedLibrary> OpenLibrary(const std::string& file_name, uint32_t* error) override;

 private:
  VirtualPc& pc_;
};

}  // namespace halvex::platform
