// Feeds arbitrary bytes to the XML reader as a string and as a file, looks values up and parses the
// serialised result again. Files live in memory so the error-log path is exercised too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "devlib/xml_message.h"

namespace {

using halvex::platform::File;
using halvex::platform::Files;
using halvex::platform::OpenMode;

class MemoryFile : public File {
 public:
  explicit MemoryFile(std::string& bytes) : bytes_(bytes) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t length, size_t* got, uint32_t*) override {
    *got = 0;
    if (offset < bytes_.size()) {
      *got = std::min(length, bytes_.size() - static_cast<size_t>(offset));
      std::memcpy(buffer, bytes_.data() + offset, *got);
    }
    return true;
  }
  bool WriteAt(uint64_t offset, const void* data, size_t length, uint32_t*) override {
    if (bytes_.size() < offset + length) bytes_.resize(offset + length);
    std::memcpy(bytes_.data() + offset, data, length);
    return true;
  }
  bool Append(const void* data, size_t length, uint32_t*) override {
    bytes_.append(static_cast<const char*>(data), length);
    return true;
  }
  uint64_t Size() override { return bytes_.size(); }
  bool Flush() override { return true; }

 private:
  std::string& bytes_;
};

class MemoryFiles : public Files {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode, uint32_t*) override {
    auto it = files_.find(path);
    if (it == files_.end()) {
      if (mode == OpenMode::kReadExisting || mode == OpenMode::kReadWriteExisting) return nullptr;
      it = files_.emplace(path, std::string()).first;
    }
    if (mode == OpenMode::kCreateAlways) it->second.clear();
    return std::make_unique<MemoryFile>(it->second);
  }
  bool Exists(const std::string& path) override { return files_.count(path) != 0; }
  bool Delete(const std::string& path) override { return files_.erase(path) != 0; }
  std::map<std::string, std::string> files_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  halvex::devlib::XmlErrorState errors;
  halvex::devlib::XmlMessage message(errors);
  message.LoadString(input);
  std::string own_path = input.substr(0, std::min<size_t>(input.find('\n'), 32));
  for (const std::string& path : {std::string("x"), std::string("/KLYMSG/a/b[1]"), own_path}) {
    message.GetValue(path);
  }
  std::string serialised = message.ToString();

  MemoryFiles files;
  files.files_["C:\\in.xml"] = input;
  halvex::devlib::XmlMessage from_file(errors);
  from_file.LoadFile(files, "C:\\in.xml");
  from_file.GetValue(own_path);
  // Strings and files go through the same reader, so they must agree.
  if (!input.empty() && from_file.ToString() != serialised) __builtin_trap();

  halvex::devlib::XmlMessage again(errors);
  again.LoadString(serialised);
  return 0;
}
