// Files of a virtual PC, stored on the host under the PC's root folder.
#pragma once

#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/virtual/pc/virtual_paths.h"

namespace halvex::platform {

class VirtualFiles : public Files {
 public:
  // `map` turns a Windows path into the host path (empty when it names no file).
  explicit VirtualFiles(std::function<std::filesystem::path(const std::string&)> map)
      : map_(std::move(map)) {}

  std::unique_ptr<File> Open(const std::string& path, OpenMode mode, uint32_t* error) override;
  bool Exists(const std::string& path) override;
  bool Delete(const std::string& path) override;
  bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries) override;
  bool CreateFolders(const std::string& folder) override;
  bool IsFolder(const std::string& path) override;

 private:
  std::function<std::filesystem::path(const std::string&)> map_;
};

}  // namespace halvex::platform
