// Files facet on Windows: CreateFileA and positioned ReadFile/WriteFile.
#pragma once

#include "platform/files.h"

namespace halvex::platform {

class Win32Files : public Files {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode, uint32_t* error) override;
  bool Exists(const std::string& path) override;
  bool Delete(const std::string& path) override;
};

}  // namespace halvex::platform
