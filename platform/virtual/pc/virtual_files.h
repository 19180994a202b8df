// Files of a virtual PC, stored on the host under the PC's root folder. A host symbolic link stands for
// a junction or a symbolic link of Windows: a reparse point, followed when opened through.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/virtual/pc/virtual_paths.h"

namespace halvex::platform {

// The free bytes of the system drive C:, taken by writes that grow a file and given back by removals
// and truncations of this PC's programs.
class DriveRoom {
 public:
  explicit DriveRoom(uint64_t free_bytes) : free_(free_bytes) {}
  uint64_t Free() const { return free_.load(); }
  // False (and nothing taken) when fewer than `bytes` are free.
  bool Take(uint64_t bytes);
  void GiveBack(uint64_t bytes) { free_.fetch_add(bytes); }

 private:
  std::atomic<uint64_t> free_;
};

class VirtualFiles : public Files {
 public:
  // `map` turns a Windows path into the host path (empty when it names no file). Without `room`, C:
  // has what the host's own disk has free.
  // `root` holds the drives' folders (C: is root/C).
  VirtualFiles(std::function<std::filesystem::path(const std::string&)> map, std::filesystem::path root,
               std::shared_ptr<DriveRoom> room = nullptr)
      : map_(std::move(map)), root_(std::move(root)), room_(std::move(room)) {}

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

 private:
  // The room of the drive `path` is on; null for a drive without a limit of its own.
  std::shared_ptr<DriveRoom> RoomFor(const std::string& path) const;

  std::function<std::filesystem::path(const std::string&)> map_;
  std::filesystem::path root_;
  std::shared_ptr<DriveRoom> room_;
};

}  // namespace halvex::platform
