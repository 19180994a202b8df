// What the process facet accepts as a library name: a bare file name, no folder, drive or stream.
#pragma once

#include <string>

namespace halvex::platform {

inline bool IsBareLibraryName(const std::string& file_name) {
  return !file_name.empty() && file_name != "." && file_name != ".." &&
         file_name.find_first_of("\\/:") == std::string::npos;
}

}  // namespace halvex::platform
