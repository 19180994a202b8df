// Loading libraries on Windows (process facet): LoadLibraryExW restricted to the program's folder and
// System32, so a DLL of the same name in the current folder or on PATH is never picked up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/process.h"

namespace halvex::platform {

std::unique_ptr<LoadedLibrary> Win32OpenLibrary(const std::string& file_name, uint32_t* error);

}  // namespace halvex::platform
