// Loading libraries on the virtual PC (process facet): a library "beside the program" is a host shared
// object stored under the PC's program folder (or its System32 folder) with the Windows file name.
// A library built for the virtual PC reaches its PC the way a DLL reaches its system: the loader
// calls its attach entry point right after loading it, and its detach entry point before unloading.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace halvex::platform {

class Platform;

// Entry points a library for the virtual PC may export (with C linkage). Attach receives the PC the
// library now lives on, which outlives the library; detach runs before the library is unloaded.
using VirtualModuleAttach = void (*)(Platform* pc);
using VirtualModuleDetach = void (*)();
inline constexpr const char* kVirtualModuleAttachSymbol = "HalvexVirtualModuleAttach";
inline constexpr const char* kVirtualModuleDetachSymbol = "HalvexVirtualModuleDetach";

// Loads the first of `candidates` (host paths, in search order) that exists and attaches it to `pc`.
std::unique_ptr<LoadedLibrary> OpenVirtualLibrary(Platform& pc,
                                                  const std::vector<std::filesystem::path>& candidates,
                                                  uint32_t* error);

}  // namespace halvex::platform
