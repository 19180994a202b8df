// Process facet: who this program is and what system it runs on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace halvex::platform {

// The system's platform id, numbered as Windows numbers it (OSVERSIONINFO's dwPlatformId).
enum PlatformId : uint32_t {
  kWin32s = 0,
  kWindows9x = 1,
  kWindowsNt = 2,
};

struct SystemVersion {
  bool known = false;  // false when the version query failed
  uint32_t platform_id = kWindowsNt;
  uint32_t major = 10;
  uint32_t minor = 0;
};

// A library loaded into the process (a DLL on Windows); unloaded when the object is destroyed.
class LoadedLibrary {
 public:
  virtual ~LoadedLibrary() = default;
  // The address of an exported function or variable; null when the library has no such symbol.
  virtual void* Symbol(const std::string& name) = 0;
};

class Process {
 public:
  virtual ~Process() = default;
  // Full Windows-style path of the running program ("C:\\Program Files\\Halvex\\Halvex.exe").
  virtual std::string ExecutablePath() = 0;
  // Full path of the module that holds the device library (the DLL itself when it is one).
  virtual std::string LibraryModulePath() = 0;
  // The Windows directory ("C:\\Windows").
  virtual std::string WindowsDirectory() = 0;
  virtual SystemVersion Version() = 0;
  // One line to the system debug output (OutputDebugString).
  virtual void DebugOutput(const std::string& text) = 0;
  // Loads a library by its bare file name ("Halvex_UG.dll") from the program's own folder or else the
  // system folder, never from the current folder or the search path, where anyone could plant a copy.
  // Null when it cannot be loaded, with a Windows error code in *error.
  virtual std::unique_ptr<LoadedLibrary> OpenLibrary(const std::string& file_name,
                                                     uint32_t* error = nullptr) = 0;
};

}  // namespace halvex::platform
