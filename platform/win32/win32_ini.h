// INI facet on Windows: GetPrivateProfileStringA.
#pragma once

#include "platform/ini.h"

namespace halvex::platform {

class Win32IniFiles : public IniFiles {
 public:
  std::string ReadString(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& default_value) override;
};

}  // namespace halvex::platform
