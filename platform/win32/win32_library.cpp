#include "platform/win32/win32_library.h"

#include "platform/win32/win32_process.h"

#include <windows.h>

#include <string>

#include "platform/files.h"
#include "platform/library_name.h"

namespace halvex::platform {
namespace {

class Win32LoadedLibrary : public LoadedLibrary {
 public:
  explicit Win32LoadedLibrary(HMODULE module) : module_(module) {}
  ~Win32LoadedLibrary() override { FreeLibrary(module_); }
  void* Symbol(const std::string& name) override {
    return reinterpret_cast<void*>(GetProcAddress(module_, name.c_str()));
  }

 private:
  HMODULE module_;
};

std::wstring Wide(const std::string& text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH * 2] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  std::wstring folder(path, length);
  size_t slash = folder.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

}  // namespace

std::unique_ptr<LoadedLibrary> Win32Process::OpenLibrary(const std::string& file_name, uint32_t* error) {
  return Win32OpenLibrary(file_name, error);
}

std::unique_ptr<LoadedLibrary> Win32OpenLibrary(const std::string& file_name, uint32_t* error) {
  if (!IsBareLibraryName(file_name)) {
    if (error) *error = win_error::kInvalidParameter;
    return nullptr;
  }
  std::wstring name = Wide(file_name);
  HMODULE module = LoadLibraryExW(name.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  DWORD status = module ? 0 : GetLastError();
  if (!module && status == ERROR_INVALID_PARAMETER) {
    // A system without the restricted search flags (Windows 7 before KB2533623): name the program's
    // own folder in full instead, which is just as safe.
    std::wstring beside = ProgramFolder() + name;
    module = LoadLibraryExW(beside.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    status = module ? 0 : GetLastError();
  }
  if (!module) {
    if (error) *error = status;
    return nullptr;
  }
  return std::make_unique<Win32LoadedLibrary>(module);
}

}  // namespace halvex::platform
