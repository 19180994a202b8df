// Files and folders in memory for the fuzz targets: the files facet's contract (case-insensitive
// Windows paths, a new file refused with kFileExists when present, folders with their parents) without
// a disk, so one input costs microseconds and leaves nothing behind.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "fuzz/not_fuzzed.h"
#include "platform/files.h"

namespace halvex::fuzzing {

class MemoryFile : public platform::File {
 public:
  HALVEX_NOT_FUZZED MemoryFile(std::string& bytes, size_t& open) : bytes_(bytes), open_(open) { ++open_; }
  HALVEX_NOT_FUZZED ~MemoryFile() override { --open_; }
  HALVEX_NOT_FUZZED bool ReadAt(uint64_t offset, void* buffer, size_t length, size_t* got,
                                uint32_t*) override {
    *got = 0;
    if (offset < bytes_.size()) {
      *got = std::min(length, bytes_.size() - static_cast<size_t>(offset));
      std::memcpy(buffer, bytes_.data() + offset, *got);
    }
    return true;
  }
  HALVEX_NOT_FUZZED bool WriteAt(uint64_t offset, const void* data, size_t length, uint32_t*) override {
    if (bytes_.size() < offset + length) bytes_.resize(offset + length);
    if (length > 0) std::memcpy(bytes_.data() + offset, data, length);
    return true;
  }
  HALVEX_NOT_FUZZED bool Append(const void* data, size_t length, uint32_t*) override {
    bytes_.append(static_cast<const char*>(data), length);
    return true;
  }
  HALVEX_NOT_FUZZED uint64_t Size() override { return bytes_.size(); }
  HALVEX_NOT_FUZZED bool Flush() override { return true; }

 private:
  std::string& bytes_;
  size_t& open_;
};

class MemoryFiles : public platform::Files {
 public:
  HALVEX_NOT_FUZZED std::unique_ptr<platform::File> Open(const std::string& path, platform::OpenMode mode,
                                                         uint32_t* error = nullptr) override {
    using platform::OpenMode;
    std::string key = Key(path);
    if (folders_.count(key) != 0) return Fail(error, platform::win_error::kAccessDenied);
    auto it = files_.find(key);
    if (it == files_.end()) {
      if (mode == OpenMode::kReadExisting || mode == OpenMode::kReadWriteExisting)
        return Fail(error, platform::win_error::kFileNotFound);
      it = files_.emplace(key, std::string()).first;
    } else if (mode == OpenMode::kCreateNew) {
      return Fail(error, platform::win_error::kFileExists);
    } else if (mode == OpenMode::kCreateAlways) {
      it->second.clear();
    }
    if (error) *error = platform::win_error::kSuccess;
    return std::make_unique<MemoryFile>(it->second, open_);
  }
  HALVEX_NOT_FUZZED bool Exists(const std::string& path) override {
    std::string key = Key(path);
    return files_.count(key) != 0 || folders_.count(key) != 0;
  }
  HALVEX_NOT_FUZZED bool Delete(const std::string& path) override { return files_.erase(Key(path)) != 0; }
  HALVEX_NOT_FUZZED bool CreateFolders(const std::string& folder) override {
    std::string key = Key(folder);
    if (files_.count(key) != 0) return false;
    folders_.insert(key);
    return true;
  }
  HALVEX_NOT_FUZZED bool IsFolder(const std::string& path) override { return folders_.count(Key(path)) != 0; }

  // Files open now: a handle still held when its owner says it is done is a file left open.
  size_t OpenFiles() const { return open_; }
  // Every file and folder gone; only while none is open.
  HALVEX_NOT_FUZZED void Clear() {
    files_.clear();
    folders_.clear();
  }

 private:
  // Windows compares names without case and reads "/" as "\"; a folder's trailing "\" is no part of
  // its name.
  HALVEX_NOT_FUZZED static std::string Key(const std::string& path) {
    std::string key = path;
    for (char& c : key) {
      // The cast matters: tolower is undefined for negative values, which UTF-8 bytes become where
      // char is signed. "C:/Temp/" ends up as "c:\temp".
      c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    while (key.size() > 1 && key.back() == '\\') key.pop_back();
    return key;
  }
  HALVEX_NOT_FUZZED static std::unique_ptr<platform::File> Fail(uint32_t* error, uint32_t code) {
    if (error) *error = code;
    return nullptr;
  }

  std::map<std::string, std::string> files_;
  std::set<std::string> folders_;
  size_t open_ = 0;
};

}  // namespace halvex::fuzzing
