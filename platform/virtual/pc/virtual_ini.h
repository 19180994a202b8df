// INI facet on the virtual PC: the file is read through the PC's files facet on every call (the
// system call reads it afresh too), so a test or script may change it while the program runs.
#pragma once

#include "platform/files.h"
#include "platform/ini.h"

namespace halvex::platform {

class VirtualIniFiles : public IniFiles {
 public:
  VirtualIniFiles(Files& files, std::string windows_directory)
      : files_(files), windows_directory_(std::move(windows_directory)) {}
  std::string ReadString(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& default_value) override;

 private:
  Files& files_;
  const std::string windows_directory_;
};

}  // namespace halvex::platform
