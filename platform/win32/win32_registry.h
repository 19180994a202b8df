// Registry facet on Windows: RegOpenKeyExW and friends; names and strings cross as UTF-16.
#pragma once

#include "platform/registry.h"

namespace halvex::platform {

class Win32Registry : public Registry {
 public:
  std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, const std::string& path, bool create,
                                       uint32_t* error = nullptr) override;
  bool KeyExists(RegistryRoot root, const std::string& path) override;
  bool DeleteKeyTree(RegistryRoot root, const std::string& path) override;
};

}  // namespace halvex::platform
