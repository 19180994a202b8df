// Registry and INI facets on Windows: RegOpenKeyExA and friends, GetPrivateProfileStringA.
#pragma once

#include "platform/ini.h"
#include "platform/registry.h"

namespace halvex::platform {

// Neither class here declares a data member of its own. Registry paths are given relative to a
// root.
class Win32Registry : public Registry {
 public:
  // The caller owns the returned key; `error` is optional and null by default.
  std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, const std::string& path, bool create,
                                       uint32_t* error = nullptr) override;
  bool KeyExists(RegistryRoot root, const std::string& path) override;
  bool DeleteKeyTree(RegistryRoot root, const std::string& path) override;
};

class Win32IniFiles : public IniFiles {
 public:
  // `default_value` is GetPrivateProfileStringA's fallback for a missing entry.
  std::string ReadString(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& default_value) override;
};

}  // namespace halvex::platform
