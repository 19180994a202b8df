#include "platform/virtual/pc/virtual_files.h"

#include <chrono>
#include <fstream>
#include <system_error>

namespace halvex::platform {
namespace {

using FileTimeUnits = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;

class HostFile : public File {
 public:
  HostFile(std::fstream stream, std::filesystem::path path)
      : stream_(std::move(stream)), path_(std::move(path)) {}

  bool ReadAt(uint64_t offset, void* buffer, size_t length, size_t* got, uint32_t* error) override {
    *got = 0;
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    if (!stream_) return Fail(error, win_error::kReadFault);
    stream_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(length));
    *got = static_cast<size_t>(stream_.gcount());
    if (stream_.bad()) return Fail(error, win_error::kReadFault);
    stream_.clear();
    return true;
  }

  bool WriteAt(uint64_t offset, const void* data, size_t length, uint32_t* error) override {
    stream_.clear();
    stream_.seekp(static_cast<std::streamoff>(offset));
    stream_.write(static_cast<const char*>(data), static_cast<std::streamsize>(length));
    stream_.flush();
    if (!stream_) return Fail(error, win_error::kWriteFault);
    return true;
  }

  bool Append(const void* data, size_t length, uint32_t* error) override {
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
    auto since_1970 = std::chrono::file_clock::to_sys(written).time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<FileTimeUnits>(since_1970).count()) +
           kFileTimeOf1970;
  }

 private:
  static bool Fail(uint32_t* error, uint32_t code) {
    if (error) *error = code;
    return false;
  }

  std::fstream stream_;
  std::filesystem::path path_;
};

void SetError(uint32_t* error, uint32_t code) {
  if (error) *error = code;
}

}  // namespace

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
    SetError(error, std::filesystem::is_directory(host.parent_path(), ec) ? win_error::kFileNotFound
                                                                          : win_error::kPathNotFound);
    return nullptr;
  }
  if (!std::filesystem::is_directory(host.parent_path(), ec)) {
    SetError(error, win_error::kPathNotFound);
    return nullptr;
  }
  std::ios::openmode flags = std::ios::binary | std::ios::in;
  if (mode != OpenMode::kReadExisting) flags |= std::ios::out;
  if (mode == OpenMode::kCreateAlways || mode == OpenMode::kCreateNew ||
      (!exists && mode == OpenMode::kOpenAlways))
    flags |= std::ios::trunc;
  std::fstream stream(host, flags);
  if (!stream.is_open()) {
    SetError(error, win_error::kAccessDenied);
    return nullptr;
  }
  SetError(error, win_error::kSuccess);
  return std::make_unique<HostFile>(std::move(stream), host);
}

bool VirtualFiles::Exists(const std::string& path) {
  std::filesystem::path host = map_(path);
  std::error_code ec;
  return !host.empty() && std::filesystem::exists(host, ec);
}

bool VirtualFiles::Delete(const std::string& path) {
  std::filesystem::path host = map_(path);
  std::error_code ec;
  return !host.empty() && std::filesystem::is_regular_file(host, ec) && std::filesystem::remove(host, ec);
}

}  // namespace halvex::platform
