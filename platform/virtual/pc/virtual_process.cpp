/*
 * Answers the program's questions about its own process from the virtual PC's configuration, hands
 * debug text to the PC, and opens libraries by bare name from two folders.
 */
#include "platform/virtual/pc/virtual_process.h"

#include "platform/library_name.h"
#include "platform/virtual/pc/virtual_library.h"
#include "platform/virtual/pc/virtual_paths.h"
#include "platform/virtual/pc/virtual_pc.h"

namespace halvex::platform {

std::string VirtualProcess::ExecutablePath() {
  return pc_.config().executable_path;
}

std::string VirtualProcess::LibraryModulePath() {
  return pc_.config().library_path;
}

std::string VirtualProcess::WindowsDirectory() {
  return pc_.config().windows_directory;
}

SystemVersion VirtualProcess::Version() {
  return pc_.config().version;
}

void VirtualProcess::DebugOutput(const std::string& text) {
  pc_.RecordDebugLine(text);
}

std::unique_ptr<LoadedLibrary> VirtualProcess::OpenLibrary(const std::string& file_name, uint32_t* error) {
  // A name with a path is refused before any file is looked for.
  if (!IsBareLibraryName(file_name)) {
    if (error) *error = win_error::kInvalidParameter;
    return nullptr;
  }
  const VirtualPcConfig& config = pc_.config();
  // For C:\App\a.exe and x.dll the candidates are C:\App\x.dll, then System32\x.dll in the Windows
  // folder, each turned into a host path.
  return OpenVirtualLibrary(pc_,
                            {pc_.HostPath(WindowsFolderOf(config.executable_path) + "\\" + file_name),
                             pc_.HostPath(config.windows_directory + "\\System32\\" + file_name)},
                            error);
}

}  // namespace halvex::platform
