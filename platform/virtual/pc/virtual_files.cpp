/*
 * Maps Windows paths to host files and serves their contents, sizes and removal through the
 * standard library, answering failures of Open, reads and writes with Windows error codes. Each
 * path first goes through the mapping function, whose empty result means it names no file. Open
 * settles the error cases, then returns a HostFile holding the stream, the host path and, on C:,
 * the shared budget of free bytes if one is set. The budget has to follow file sizes: growing
 * writes take from it before writing, while truncation and deletion return a size measured
 * beforehand.
 */
#include "platform/virtual/pc/virtual_files.h"

#include "platform/virtual/pc/host_file_id.h"

#include <cctype>
#include <chrono>
#include <fstream>
#include <system_error>

namespace halvex::platform {
namespace {

using FileTimeUnits = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
// The Unix epoch as a Windows file time: 11,644,473,600 seconds in ticks of 100 ns.
constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;

// Bytes go through the stream, but size, time and id are looked up by path, so writes must be
// flushed before Size can see them. A null room means growth is not budgeted.
class HostFile : public File {
 public:
  HostFile(std::fstream stream, std::filesystem::path path, std::shared_ptr<DriveRoom> room)
      : stream_(std::move(stream)), path_(std::move(path)), room_(std::move(room)) {}

  bool ReadAt(uint64_t offset, void* buffer, size_t length, size_t* got, uint32_t* error) override {
    *got = 0;
    // Error bits left by an earlier call would make the seek fail.
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    if (!stream_) return Fail(error, win_error::kReadFault);
    // Reaching the end sets eof and fail but not bad, so a short read succeeds: 4 bytes asked at
    // offset 8 of a 10-byte file give *got = 2.
    stream_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(length));
    *got = static_cast<size_t>(stream_.gcount());
    if (stream_.bad()) return Fail(error, win_error::kReadFault);
    // Without this, a short read would make a later Flush report failure.
    stream_.clear();
    return true;
  }

  bool WriteAt(uint64_t offset, const void* data, size_t length, uint32_t* error) override {
    // Only growth costs room: 50 bytes at offset 80 of a 100-byte file take 30. A gap counts too:
    // 10 bytes at offset 200 take 110.
    if (!Grow(offset + length)) return Fail(error, win_error::kDiskFull);
    stream_.clear();
    stream_.seekp(static_cast<std::streamoff>(offset));
    stream_.write(static_cast<const char*>(data), static_cast<std::streamsize>(length));
    // Flushing before the check brings out failures of buffered bytes and keeps Size current for
    // the next Grow.
    stream_.flush();
    if (!stream_) return Fail(error, win_error::kWriteFault);
    return true;
  }

  bool Append(const void* data, size_t length, uint32_t* error) override {
    if (!Grow(Size() + length)) return Fail(error, win_error::kDiskFull);
    stream_.clear();
    stream_.seekp(0, std::ios::end);
    stream_.write(static_cast<const char*>(data), static_cast<std::streamsize>(length));
    stream_.flush();
    if (!stream_) return Fail(error, win_error::kWriteFault);
    return true;
  }

  uint64_t Size() override {
    std::error_code ec;
    auto size = std::filesystem::file_size(path_, ec);
    return ec ? 0 : size;
  }

  bool Flush() override {
    stream_.flush();
    return static_cast<bool>(stream_);
  }

  uint64_t LastWriteTime() override {
    std::error_code ec;
    auto written = std::filesystem::last_write_time(path_, ec);
    if (ec) return 0;
    // The file clock's epoch depends on the library, so the time is converted to system time
    // before the offset is added.
    auto since_1970 = std::chrono::file_clock::to_sys(written).time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<FileTimeUnits>(since_1970).count()) +
           kFileTimeOf1970;
  }
  bool GetId(FileId* id) override { return HostFileId(path_, id); }

 private:
  static bool Fail(uint32_t* error, uint32_t code) {
    if (error) *error = code;
    return false;
  }
  // Takes the room a file growing to `end` bytes needs; a full drive writes nothing.
  bool Grow(uint64_t end) {
    if (!room_) return true;
    uint64_t size = Size();
    return end <= size || room_->Take(end - size);
  }

  std::fstream stream_;
  std::filesystem::path path_;
  std::shared_ptr<DriveRoom> room_;
};

void SetError(uint32_t* error, uint32_t code) {
  if (error) *error = code;
}

char DriveOf(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':')
    return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  return 'C';  // relative to the program's folder, on C:
}

// Zero for folders, missing files and errors, which leaves the caller nothing to give back.
uint64_t SizeOf(const std::filesystem::path& host) {
  std::error_code ec;
  uint64_t size = std::filesystem::is_regular_file(host, ec) ? std::filesystem::file_size(host, ec) : 0;
  return ec ? 0 : size;
}

}  // namespace

bool DriveRoom::Take(uint64_t bytes) {
  uint64_t free = free_.load();
  do {
    // A failed exchange reloads free, so this test repeats on the current value: with 100 free, of
    // two concurrent takes of 60 the second sees 40 and is refused.
    if (free < bytes) return false;
  } while (!free_.compare_exchange_weak(free, free - bytes));
  return true;
}

std::shared_ptr<DriveRoom> VirtualFiles::RoomFor(const std::string& path) const {
  // Only C: is budgeted, and a path without a drive letter counts as C:.
  return DriveOf(path) == 'C' ? room_ : nullptr;
}

bool VirtualFiles::FreeSpace(const std::string& folder, uint64_t* bytes) {
  std::filesystem::path host = map_(folder);
  std::error_code ec;
  if (host.empty() || !std::filesystem::is_directory(host, ec)) return false;
  // With a budget, the host's own free space is not consulted.
  if (auto room = RoomFor(folder)) {
    *bytes = room->Free();
    return true;
  }
  std::filesystem::space_info space = std::filesystem::space(host, ec);
  if (ec) return false;
  *bytes = space.available;
  return true;
}

std::unique_ptr<File> VirtualFiles::Open(const std::string& path, OpenMode mode, uint32_t* error) {
  std::filesystem::path host = map_(path);
  if (host.empty()) {
    SetError(error, win_error::kInvalidParameter);
    return nullptr;
  }
  std::error_code ec;
  bool exists = std::filesystem::exists(host, ec);
  if (exists && std::filesystem::is_directory(host, ec)) {
    SetError(error, win_error::kAccessDenied);
    return nullptr;
  }
  if (exists && mode == OpenMode::kCreateNew) {
    SetError(error, win_error::kFileExists);
    return nullptr;
  }
  if (!exists && (mode == OpenMode::kReadExisting || mode == OpenMode::kReadWriteExisting)) {
    // The parent folder decides between the two errors: present, only the file is missing; absent,
    // the path is.
    SetError(error, std::filesystem::is_directory(host.parent_path(), ec) ? win_error::kFileNotFound
                                                                          : win_error::kPathNotFound);
    return nullptr;
  }
  // The creating modes get here for a missing file too, and no parent folder is made for them.
  if (!std::filesystem::is_directory(host.parent_path(), ec)) {
    SetError(error, win_error::kPathNotFound);
    return nullptr;
  }
  std::ios::openmode flags = std::ios::binary | std::ios::in;
  if (mode != OpenMode::kReadExisting) flags |= std::ios::out;
  // A file stream opened for reading and writing does not create a missing file without trunc, so
  // kOpenAlways adds it just for that case and keeps existing contents.
  if (mode == OpenMode::kCreateAlways || mode == OpenMode::kCreateNew ||
      (!exists && mode == OpenMode::kOpenAlways))
    flags |= std::ios::trunc;
  // Measured before the stream opens, because opening already empties the file.
  const uint64_t truncated = (flags & std::ios::trunc) ? SizeOf(host) : 0;
  std::fstream stream(host, flags);
  if (!stream.is_open()) {
    SetError(error, win_error::kAccessDenied);
    return nullptr;
  }
  std::shared_ptr<DriveRoom> room = RoomFor(path);
  // Returned only once the open has succeeded: recreating a 4096-byte file on C: frees 4096 bytes.
  if (room) room->GiveBack(truncated);
  SetError(error, win_error::kSuccess);
  return std::make_unique<HostFile>(std::move(stream), host, std::move(room));
}

bool VirtualFiles::Exists(const std::string& path) {
  std::filesystem::path host = map_(path);
  std::error_code ec;
  return !host.empty() && std::filesystem::exists(host, ec);
}

bool VirtualFiles::GetFileId(const std::string& path, FileId* id) {
  std::filesystem::path host = map_(path);
  return !host.empty() && HostFileId(host, id);
}

bool VirtualFiles::Delete(const std::string& path) {
  std::filesystem::path host = map_(path);
  std::error_code ec;
  if (host.empty() || !std::filesystem::is_regular_file(host, ec)) return false;
  // The size has to be read while the file still exists.
  uint64_t size = SizeOf(host);
  if (!std::filesystem::remove(host, ec)) return false;
  if (auto room = RoomFor(path)) room->GiveBack(size);
  return true;
}

}  // namespace halvex::platform
