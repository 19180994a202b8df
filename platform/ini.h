// INI facet: profile strings, read the way the system's private-profile call reads them.
// Contract for every backend:
//  - A missing file, section or key yields the default. Section and key names match without regard
//    to case; the value is the text after the first '=', without surrounding blanks and without one pair
//    of matching quotes around it. The first matching section and key win.
//  - A file name without any folder ("x.ini") lives in the Windows folder; other relative paths resolve
//    against the program's current folder.
//  - Only reading: the programs never write INI files.
#pragma once

#include <string>

namespace halvex::platform {

class IniFiles {
 public:
  virtual ~IniFiles() = default;
  virtual std::string ReadString(const std::string& file, const std::string& section, const std::string& key,
                                 const std::string& default_value) = 0;
};

}  // namespace halvex::platform
