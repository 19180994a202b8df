#include "platform/virtual/pc/virtual_ini.h"

#include "platform/ini_text.h"

namespace halvex::platform {

std::string VirtualIniFiles::ReadString(const std::string& file, const std::string& section,
                                        const std::string& key, const std::string& default_value) {
  // A bare file name means the Windows folder, as for the system call.
  std::string path =
      file.find_first_of("\\/:") == std::string::npos ? windows_directory_ + "\\" + file : file;
  std::string content;
  if (!ReadWholeFile(files_, path, &content)) return default_value;
  return FindIniValue(content, section, key).value_or(default_value);
}

}  // namespace halvex::platform
