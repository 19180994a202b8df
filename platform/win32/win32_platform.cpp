// Process and clock facets on Windows, and the host platform of the shipped programs.
#include "platform/win32/win32_platform.h"

#include <windows.h>

#include "platform/win32/win32_aspi.h"
#include "platform/win32/win32_drives.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_screen.h"
#include "platform/win32/win32_settings.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_ui.h"

namespace halvex::platform {
namespace {

std::string ModulePath(HMODULE module) {
  char path[MAX_PATH * 2] = {};
  DWORD length = GetModuleFileNameA(module, path, sizeof path);
  return std::string(path, length);
}

// The module that holds this code: the DLL when the library is built as one, else the program.
HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ThisModule), &module);
  return module;
}

}  // namespace

class Win32Process : public Process {
 public:
  std::string ExecutablePath() override { return ModulePath(nullptr); }
  std::string LibraryModulePath() override { return ModulePath(ThisModule()); }
  std::string WindowsDirectory() override {
    char path[MAX_PATH] = {};
    UINT length = GetWindowsDirectoryA(path, sizeof path);
    return std::string(path, length < sizeof path ? length : 0);
  }
  SystemVersion Version() override {
    // GetVersionEx lies to programs without a manifest; RtlGetVersion reports the real system.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto rtl_get_version = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                                       reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                                 : nullptr;
    if (!rtl_get_version || rtl_get_version(&info) != 0) return SystemVersion{false, 2, 0, 0};
    return SystemVersion{true, info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
  }
  void DebugOutput(const std::string& text) override { OutputDebugStringA(text.c_str()); }
};

class Win32Clock : public Clock {
 public:
  void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }
  uint64_t NowMs() override { return GetTickCount64(); }
};

Win32Platform::Win32Platform()
    : files_(std::make_unique<Win32Files>()),
      process_(std::make_unique<Win32Process>()),
      clock_(std::make_unique<Win32Clock>()),
      drives_(std::make_unique<Win32Drives>()),
      registry_(std::make_unique<Win32Registry>()),
      ini_(std::make_unique<Win32IniFiles>()),
      instance_(std::make_unique<Win32Instance>()),
      input_(std::make_unique<Win32Input>()),
      clipboard_(std::make_unique<Win32Clipboard>()),
      aspi_(std::make_unique<Win32Aspi>()),
      screen_(std::make_unique<Win32Screen>()) {}
Win32Platform::~Win32Platform() = default;

Aspi& Win32Platform::aspi() { return *aspi_; }
Screen& Win32Platform::screen() { return *screen_; }

Files& Win32Platform::files() {
  return *files_;
}
Process& Win32Platform::process() {
  return *process_;
}
Clock& Win32Platform::clock() {
  return *clock_;
}
Drives& Win32Platform::drives() {
  return *drives_;
}
Ui& Win32Platform::ui() {
  std::call_once(ui_made_, [this] { ui_ = std::make_unique<Win32Ui>(); });
  return *ui_;
}
Registry& Win32Platform::registry() {
  return *registry_;
}
IniFiles& Win32Platform::ini() {
  return *ini_;
}
Instance& Win32Platform::instance() {
  return *instance_;
}
Input& Win32Platform::input() {
  return *input_;
}
Clipboard& Win32Platform::clipboard() {
  return *clipboard_;
}

std::unique_ptr<Platform> MakeHostPlatform() {
  return std::make_unique<Win32Platform>();
}

}  // namespace halvex::platform
