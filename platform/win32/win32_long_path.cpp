#include "platform/win32/win32_long_path.h"

#include <windows.h>

#include "platform/win32/win32_wide.h"

namespace halvex::platform {
namespace {

// CreateDirectoryW's limit, the lowest of the calls': it leaves room for an 8.3 name.
constexpr size_t kShortPathLimit = MAX_PATH - 12;

}  // namespace

std::wstring SystemPath(const std::string& utf8_path) {
  std::wstring path = WideFromUtf8(utf8_path);
  if (path.size() < kShortPathLimit || path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0)
    return path;
  // The long-path form skips the system's own reading of the path (separators, "..", trailing dots),
  // so it is given the path as that reading makes it.
  DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace halvex::platform
