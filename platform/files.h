// Files facet: files and folders addressed by Windows-style paths ("C:\\Users\\me\\x.txt").
// Contract for every backend:
//  - Open() returns null on failure and stores a Windows error code (ERROR_FILE_NOT_FOUND, ...) in *error.
//  - Reads and writes are positioned; a short read at the end of a file is not an error.
//  - Paths are case-insensitive, as on Windows, and written in UTF-8 (the win32 backend hands them to the
//    system's wide calls, so every name the file system can hold can be named).
//  - ListFolder lists in the order the system lists, with every entry whatever its attributes (hidden
//    and system ones too), leaving out "." and "..".
//  - A backend that has no folders keeps the defaults of ListFolder, CreateFolders, IsFolder,
//    GetAttributes and IsDriveRoot (false).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvex::platform {

// Windows error numbers, used by both backends so trace lines read the same everywhere.
namespace win_error {
inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kFileNotFound = 2;
inline constexpr uint32_t kPathNotFound = 3;
inline constexpr uint32_t kAccessDenied = 5;
inline constexpr uint32_t kInvalidHandle = 6;
inline constexpr uint32_t kNotReady = 21;
inline constexpr uint32_t kWriteFault = 29;
inline constexpr uint32_t kReadFault = 30;
inline constexpr uint32_t kSharingViolation = 32;
inline constexpr uint32_t kNotSupported = 50;
inline constexpr uint32_t kDevNotExist = 55;
inline constexpr uint32_t kFileExists = 80;
inline constexpr uint32_t kDiskFull = 112;
inline constexpr uint32_t kInvalidParameter = 87;
inline constexpr uint32_t kSemTimeout = 121;
inline constexpr uint32_t kModuleNotFound = 126;
inline constexpr uint32_t kAlreadyExists = 183;
inline constexpr uint32_t kBadExeFormat = 193;
// What a handle on a vanished device answers, by the layer that notices first.
inline constexpr uint32_t kNoSuchDevice = 433;
inline constexpr uint32_t kFileInvalid = 1006;
inline constexpr uint32_t kIoDevice = 1117;
inline constexpr uint32_t kDeviceNotConnected = 1167;
inline constexpr uint32_t kDeviceRemoved = 1617;
}  // namespace win_error

// File attribute bits (the Windows FILE_ATTRIBUTE_ values).
namespace file_attribute {
inline constexpr uint32_t kReadOnly = 0x1;
inline constexpr uint32_t kHidden = 0x2;
inline constexpr uint32_t kSystem = 0x4;
inline constexpr uint32_t kDirectory = 0x10;
inline constexpr uint32_t kArchive = 0x20;
inline constexpr uint32_t kReparsePoint = 0x400;
}  // namespace file_attribute

// One entry of a folder listing.
struct FolderEntry {
  std::string name;  // the entry's own name, without its folder
  uint32_t attributes = 0;
  uint64_t size = 0;  // bytes of a file; 0 for a folder
  bool IsFolder() const { return (attributes & file_attribute::kDirectory) != 0; }
};

// What tells a file from every other while it exists, whatever its name: the volume and the file's
// index on it (the NTFS file id).
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

enum class OpenMode {
  kReadExisting,       // read only; the file must exist
  kReadWriteExisting,  // read and write; the file must exist
  kOpenAlways,         // read and write; created when missing, kept when present
  kCreateAlways,       // read and write; created, or truncated to zero when present
  kCreateNew,          // read and write; created; fails with kFileExists when present
};

// An open file. Not safe for concurrent use by several threads.
class File {
 public:
  virtual ~File() = default;
  // Reads up to `length` bytes at `offset`; *got receives the count. False on an I/O error.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t length, size_t* got,
                      uint32_t* error = nullptr) = 0;
  // Writes `length` bytes at `offset`, extending the file as needed.
  virtual bool WriteAt(uint64_t offset, const void* data, size_t length, uint32_t* error = nullptr) = 0;
  // Writes `length` bytes at the current end of the file.
  virtual bool Append(const void* data, size_t length, uint32_t* error = nullptr) = 0;
  virtual uint64_t Size() = 0;
  virtual bool Flush() = 0;
  // When the file's content last changed, in 100 ns units since 1601 (a Windows FILETIME); 0 when
  // unknown. Another program's write moves it, so a reader sees whether the file changed under it.
  virtual uint64_t LastWriteTime() { return 0; }
  // False when the backend cannot tell.
  virtual bool GetId(FileId* id) {
    (void)id;
    return false;
  }
};

class Files {
 public:
  virtual ~Files() = default;
  virtual std::unique_ptr<File> Open(const std::string& path, OpenMode mode, uint32_t* error = nullptr) = 0;
  virtual bool Exists(const std::string& path) = 0;
  virtual bool Delete(const std::string& path) = 0;
  // The entries of `folder` (with or without its trailing "\\"); false when it cannot be listed.
  virtual bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries) {
    (void)folder;
    (void)entries;
    return false;
  }
  // Creates `folder` and every missing parent; true when it is a folder afterwards.
  virtual bool CreateFolders(const std::string& folder) {
    (void)folder;
    return false;
  }
  virtual bool IsFolder(const std::string& path) {
    (void)path;
    return false;
  }
  // The attributes of `path` itself: a link (junction or symbolic link) is a kReparsePoint, not what
  // it leads to. False when there is nothing by that name.
  virtual bool GetAttributes(const std::string& path, uint32_t* attributes) {
    (void)path;
    (void)attributes;
    return false;
  }
  // Whether the folder `path`, its links followed, is the root of a drive ("C:\", or a junction to it).
  virtual bool IsDriveRoot(const std::string& path) {
    (void)path;
    return false;
  }
  // The identity of the file at `path` (a link's own); false when there is none or it cannot be told.
  virtual bool GetFileId(const std::string& path, FileId* id) {
    (void)path;
    (void)id;
    return false;
  }
  // The bytes this user may still write on the drive that holds `folder` (an existing folder); false
  // when it cannot be told.
  virtual bool FreeSpace(const std::string& folder, uint64_t* bytes) {
    (void)folder;
    (void)bytes;
    return false;
  }
};

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(Files& files, const std::string& path, std::string* content);

}  // namespace halvex::platform
