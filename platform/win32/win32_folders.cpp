// Folders on Windows, by their UTF-16 names: listing with FindFirstFileW (every attribute, in the
// file system's order), creation of a folder and its parents with CreateDirectoryW.
#include <windows.h>

#include "platform/win32/win32_files.h"
#include "platform/win32/win32_long_path.h"
#include "platform/win32/win32_wide.h"

namespace halvex::platform {
namespace {

std::wstring WithoutTrailingSeparators(std::wstring path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

// Where the first folder that can be created begins: after "X:\" or after "\\server\share\", in the
// long-path form after "\\?\X:\" or "\\?\UNC\server\share\".
size_t FirstCreatable(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return FirstCreatable(L"\\\\" + path.substr(8)) + 6;
  if (path.rfind(L"\\\\?\\", 0) == 0) return 4 + FirstCreatable(path.substr(4));
  if (path.size() >= 2 && path[1] == L':') return path.size() > 2 ? 3 : 2;
  if (path.rfind(L"\\\\", 0) == 0) {
    size_t server = path.find(L'\\', 2);
    size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
    return share == std::wstring::npos ? path.size() : share + 1;
  }
  return 0;
}

}  // namespace

bool Win32Files::ListFolder(const std::string& folder, std::vector<FolderEntry>* entries) {
  entries->clear();
  std::wstring pattern = WithoutTrailingSeparators(SystemPath(folder));
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L"*.*";
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty root
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    FolderEntry entry{Utf8FromWide(name), found.dwFileAttributes, 0};
    if (!entry.IsFolder()) entry.size = static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
    entries->push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

bool Win32Files::CreateFolders(const std::string& folder) {
  std::wstring path = WithoutTrailingSeparators(SystemPath(folder));
  for (size_t i = FirstCreatable(path); i <= path.size(); ++i) {
    if (i == path.size() || path[i] == L'\\' || path[i] == L'/') {
      std::wstring prefix = path.substr(0, i);
      if (!prefix.empty()) CreateDirectoryW(prefix.c_str(), nullptr);  // one that exists is fine
    }
  }
  return IsFolder(folder);
}

bool Win32Files::IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32Files::GetAttributes(const std::string& path, uint32_t* attributes) {
  DWORD found = GetFileAttributesW(SystemPath(path).c_str());  // a link's own, not its target's
  if (found == INVALID_FILE_ATTRIBUTES) return false;
  *attributes = found;
  return true;
}

bool Win32Files::IsDriveRoot(const std::string& path) {
  HANDLE folder = CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  wchar_t final_path[MAX_PATH] = {};
  DWORD length =
      GetFinalPathNameByHandleW(folder, final_path, MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(folder);
  if (length == 0 || length >= MAX_PATH) return false;
  std::wstring resolved(final_path, length);
  if (resolved.rfind(L"\\\\?\\", 0) == 0) resolved.erase(0, 4);
  return resolved.size() == 3 && resolved[1] == L':' && resolved[2] == L'\\';
}

bool Win32Files::FreeSpace(const std::string& folder, uint64_t* bytes) {
  ULARGE_INTEGER available{};  // what this user may still use: a quota counts
  if (!GetDiskFreeSpaceExW(SystemPath(folder).c_str(), &available, nullptr, nullptr)) return false;
  *bytes = available.QuadPart;
  return true;
}

}  // namespace halvex::platform
