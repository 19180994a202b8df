// Files facet on Windows: CreateFileW and positioned ReadFile/WriteFile; folders with FindFirstFileW
// and CreateDirectoryW.
#pragma once

#include "platform/files.h"

namespace halvex::platform {

class Win32Files : public Files {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode, uint32_t* error) override;
  bool Exists(const std::string& path) override;
  bool Delete(const std::string& path) override;
  bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries) override;
  bool CreateFolders(const std::string& folder) override;
  bool IsFolder(const std::string& path) override;
  bool FreeSpace(const std::string& folder, uint64_t* bytes) override;
  bool GetAttributes(const std::string& path, uint32_t* attributes) override;
  bool GetFileId(const std::string& path, FileId* id) override;
  bool IsDriveRoot(const std::string& path) override;
};

}  // namespace halvex::platform
