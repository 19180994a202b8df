// Covers every Files operation with the wide file API: paths are UTF-8 here, UTF-16 for the system.
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_last_error.h"

#include <windows.h>

#include "platform/win32/win32_long_path.h"
#include "platform/win32/win32_wide.h"

namespace halvex::platform {
namespace {

bool IdOfHandle(HANDLE handle, FileId* id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  *id = {info.dwVolumeSerialNumber, static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
  return true;
}

class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override { CloseHandle(handle_); }

  // Reaching the end of the file is a success with a short count: 50 bytes at offset 80 of a
  // 100-byte file give 20 and true. After a failure *got holds what was read before it.
  bool ReadAt(uint64_t offset, void* buffer, size_t length, size_t* got, uint32_t* error) override {
    *got = 0;
    if (!Seek(offset)) return FailWithLastError(error);
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
      // ReadFile takes a 32-bit length, so larger requests go in pieces of at most 1 GiB: 2.5 GiB
      // takes three full reads.
      DWORD chunk = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
      DWORD read = 0;
      if (!ReadFile(handle_, out, chunk, &read, nullptr)) return FailWithLastError(error);
      if (read == 0) break;
      *got += read;
      out += read;
      length -= read;
    }
    return true;
  }

  bool WriteAt(uint64_t offset, const void* data, size_t length, uint32_t* error) override {
    if (!Seek(offset)) return FailWithLastError(error);
    return WriteAll(data, length, error);
  }

  // Looks up the end on each call, so earlier ReadAt or WriteAt positions do not matter.
  bool Append(const void* data, size_t length, uint32_t* error) override {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(handle_, zero, nullptr, FILE_END)) return FailWithLastError(error);
    return WriteAll(data, length, error);
  }

  // A failed query also gives 0, the same as an empty file.
  uint64_t Size() override {
    LARGE_INTEGER size{};
    return GetFileSizeEx(handle_, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
  }

  bool Flush() override { return FlushFileBuffers(handle_) != 0; }

  uint64_t LastWriteTime() override {
    FILETIME written{};
    if (!GetFileTime(handle_, nullptr, nullptr, &written)) return 0;
    return uint64_t{written.dwHighDateTime} << 32 | written.dwLowDateTime;
  }
  bool GetId(FileId* id) override { return IdOfHandle(handle_, id); }

 private:
  bool Seek(uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) != 0;
  }

  // Writes from the current file pointer, so the callers position it first. When a later piece
  // fails, the earlier ones stay in the file.
  bool WriteAll(const void* data, size_t length, uint32_t* error) {
    auto* in = static_cast<const char*>(data);
    while (length > 0) {
      DWORD chunk = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
      DWORD written = 0;
      if (!WriteFile(handle_, in, chunk, &written, nullptr)) return FailWithLastError(error);
      in += written;
      length -= written;
    }
    return true;
  }

  HANDLE handle_;
};

}  // namespace

std::unique_ptr<File> Win32Files::Open(const std::string& path, OpenMode mode, uint32_t* error) {
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case OpenMode::kReadExisting:
      break;
    case OpenMode::kReadWriteExisting:
      access |= GENERIC_WRITE;
      break;
    case OpenMode::kOpenAlways:
      access |= GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
    case OpenMode::kCreateAlways:
      access |= GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case OpenMode::kCreateNew:
      access |= GENERIC_WRITE;
      disposition = CREATE_NEW;
      break;
  }
  HANDLE handle = CreateFileW(SystemPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    FailWithLastError(error);
    return nullptr;
  }
  if (error) *error = 0;
  return std::make_unique<Win32File>(handle);
}

bool Win32Files::GetFileId(const std::string& path, FileId* id) {
  HANDLE file = CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool got = IdOfHandle(file, id);
  CloseHandle(file);
  return got;
}

bool Win32Files::Exists(const std::string& path) {
  return GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Win32Files::Delete(const std::string& path) {
  return DeleteFileW(SystemPath(path).c_str()) != 0;
}

}  // namespace halvex::platform
