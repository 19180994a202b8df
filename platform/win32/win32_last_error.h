// The failure answer of the file and drive calls: the system's last error, where the caller asked for it.
#pragma once

#include <windows.h>

#include <cstdint>

namespace halvex::platform {

inline bool FailWithLastError(uint32_t* error) {
  if (error) *error = GetLastError();
  return false;
}

}  // namespace halvex::platform
