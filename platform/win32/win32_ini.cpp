// INI: the system call, with a buffer grown until the value fits.
#include "platform/win32/win32_ini.h"

#include <windows.h>

namespace halvex::platform {

std::string Win32IniFiles::ReadString(const std::string& file, const std::string& section,
                                      const std::string& key, const std::string& default_value) {
  for (DWORD size = 2048; size <= (1u << 20); size *= 4) {
    std::string buffer(size, '\0');
    DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), default_value.c_str(),
                                            buffer.data(), size, file.c_str());
    if (length + 1 < size) return buffer.substr(0, length);  // it fitted
  }
  return default_value;
}

}  // namespace halvex::platform
