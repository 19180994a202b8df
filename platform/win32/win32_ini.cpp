// INI: the system call, with a buffer grown until the value fits.
#include "platform/win32/win32_ini.h"

#include <windows.h>

#include "platform/win32/win32_wide.h"

namespace halvex::platform {

std::string Win32IniFiles::ReadString(const std::string& file, const std::string& section,
                                      const std::string& key, const std::string& default_value) {
  // Wide: the INI file sits beside the program, whose folder may be named outside the code page.
  const std::wstring wide_file = WideFromUtf8(file), wide_section = WideFromUtf8(section),
                     wide_key = WideFromUtf8(key), wide_default = WideFromUtf8(default_value);
  for (DWORD size = 2048; size <= (1u << 20); size *= 4) {
    std::wstring buffer(size, L'\0');
    DWORD length = GetPrivateProfileStringW(wide_section.c_str(), wide_key.c_str(), wide_default.c_str(),
                                            buffer.data(), size, wide_file.c_str());
    if (length + 1 < size) return Utf8FromWide(std::wstring_view(buffer.data(), length));  // it fitted
  }
  return default_value;
}

}  // namespace halvex::platform
