// Registry facet on the virtual PC: one tree for the PC, written to <root>/registry.txt after every
// change (see registry_file.h), read back when the PC starts, so settings survive a program restart.
// A new PC gets the keys every Windows PC has that the programs read (the Desktop "Shell Folders").
// Not covered: security, volatile keys, change notification, two processes writing the same PC at once
// (the last writer's file wins).
#pragma once

#include <filesystem>
#include <mutex>

#include "platform/registry.h"
#include "platform/virtual/pc/registry_file.h"
#include "platform/virtual/pc/virtual_code_page.h"

namespace halvex::platform {

class VirtualRegistry : public Registry {
 public:
  // Strings are kept as Unicode; the ANSI calls see them in the code page of `locale_id`.
  explicit VirtualRegistry(std::filesystem::path file, uint32_t locale_id = 0x0409);
  std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, const std::string& path, bool create,
                                       uint32_t* error = nullptr) override;
  bool KeyExists(RegistryRoot root, const std::string& path) override;
  bool DeleteKeyTree(RegistryRoot root, const std::string& path) override;

 private:
  friend class VirtualRegistryKey;
  // With mutex_ held:
  RegistryTreeKey* Find(RegistryRoot root, const std::vector<std::string>& names, bool create);
  void Save();

  const std::filesystem::path file_;
  const VirtualCodePage code_page_;
  std::mutex mutex_;
  RegistryTree tree_;
};

}  // namespace halvex::platform
