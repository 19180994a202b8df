// Folders of a virtual PC: listing in the host's directory order, creation with parents.
#include <cctype>
#include <system_error>

#include "platform/virtual/pc/virtual_files.h"

namespace halvex::platform {
namespace {

// Type and permissions are those of a link's target, while the reparse flag concerns the link
// itself: a link to a folder gets both kDirectory and kReparsePoint.
uint32_t AttributesOf(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  uint32_t attributes = entry.is_directory(ec) ? file_attribute::kDirectory : file_attribute::kArchive;
  auto permissions = entry.status(ec).permissions();
  // Only the owner's write bit counts; group and other permissions do not matter.
  if (!ec && (permissions & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
    attributes |= file_attribute::kReadOnly;
  if (entry.is_symlink(ec)) attributes |= file_attribute::kReparsePoint;
  return attributes;
}

}  // namespace

bool VirtualFiles::ListFolder(const std::string& folder, std::vector<FolderEntry>* entries) {
  // Cleared first, so a failed call leaves no entries of an earlier listing.
  entries->clear();
  std::filesystem::path host = map_(folder);
  std::error_code ec;
  if (host.empty() || !std::filesystem::is_directory(host, ec)) return false;
  std::filesystem::directory_iterator it(host, ec);
  if (ec) return false;
  for (const auto& entry : it) {
    std::u8string name = entry.path().filename().u8string();  // UTF-8 on every host
    FolderEntry listed{std::string(name.begin(), name.end()), AttributesOf(entry), 0};
    if (!listed.IsFolder()) {
      std::error_code size_ec;
      // An unreadable size, as for a link whose target is gone, is listed as 0 and does not end
      // the listing.
      uint64_t size = entry.file_size(size_ec);
      listed.size = size_ec ? 0 : size;
    }
    entries->push_back(std::move(listed));
  }
  return true;
}

bool VirtualFiles::CreateFolders(const std::string& folder) {
  std::filesystem::path host = map_(folder);
  if (host.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(host, ec);
  // Asks for the outcome because create_directories returns false for a folder that already
  // exists, which counts as success here.
  return std::filesystem::is_directory(host, ec);
}

bool VirtualFiles::IsFolder(const std::string& path) {
  std::filesystem::path host = map_(path);
  std::error_code ec;
  return !host.empty() && std::filesystem::is_directory(host, ec);
}

bool VirtualFiles::GetAttributes(const std::string& path, uint32_t* attributes) {
  std::filesystem::path host = map_(path);
  std::error_code ec;
  if (host.empty()) return false;
  // Looks at the link itself, so a link with a missing target still has attributes although Exists
  // denies it.
  auto own = std::filesystem::symlink_status(host, ec);
  if (ec || !std::filesystem::exists(own)) return false;
  *attributes = AttributesOf(std::filesystem::directory_entry(host, ec));
  return true;
}

bool VirtualFiles::IsDriveRoot(const std::string& path) {
  std::filesystem::path host = map_(path);
  std::error_code ec;
  if (host.empty() || !std::filesystem::is_directory(host, ec)) return false;
  // Both paths are made canonical because they are compared as text; a link that leads to a
  // drive's folder therefore counts as a root.
  std::filesystem::path resolved = std::filesystem::canonical(host, ec);
  if (ec) return false;
  std::filesystem::path drives = std::filesystem::canonical(root_, ec);
  std::string letter = resolved.filename().string();
  // root/C passes, while root/C/Temp fails because its parent is root/C.
  return !ec && resolved.parent_path() == drives && letter.size() == 1 &&
         std::isalpha(static_cast<unsigned char>(letter[0]));
}

}  // namespace halvex::platform
