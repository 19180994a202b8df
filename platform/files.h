// Files facet: files and folders addressed by Windows-style paths ("C:\\Users\\me\\x.txt").
// Contract for every backend:
//  - Open() returns null on failure and stores a Windows error code (ERROR_FILE_NOT_FOUND, ...) in *error.
//  - Reads and writes are positioned; a short read at the end of a file is not an error.
//  - Paths are case-insensitive, as on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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
inline constexpr uint32_t kInvalidParameter = 87;
inline constexpr uint32_t kSemTimeout = 121;
inline constexpr uint32_t kModuleNotFound = 126;
inline constexpr uint32_t kAlreadyExists = 183;
inline constexpr uint32_t kBadExeFormat = 193;
}  // namespace win_error

enum class OpenMode {
  kReadExisting,       // read only; the file must exist
  kReadWriteExisting,  // read and write; the file must exist
  kOpenAlways,         // read and write; created when missing, kept when present
  kCreateAlways,       // read and write; created, or truncated to zero when present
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
};

class Files {
 public:
  virtual ~Files() = default;
  virtual std::unique_ptr<File> Open(const std::string& path, OpenMode mode, uint32_t* error = nullptr) = 0;
  virtual bool Exists(const std::string& path) = 0;
  virtual bool Delete(const std::string& path) = 0;
};

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(Files& files, const std::string& path, std::string* content);

}  // namespace halvex::platform
