#include "platform/virtual/pc/host_file_id.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace halvex::platform {

bool HostFileId(const std::filesystem::path& host, FileId* id) {
#ifdef _WIN32
  HANDLE file = CreateFileW(host.wstring().c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool got = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!got) return false;
  *id = {info.dwVolumeSerialNumber, static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
  return true;
#else
  struct stat info {};
  if (stat(host.c_str(), &info) != 0) return false;
  *id = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  return true;
#endif
}

}  // namespace halvex::platform
