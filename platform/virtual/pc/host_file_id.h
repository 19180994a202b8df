// The identity of a file on the host that holds a virtual PC: its device and inode (the volume and
// the file index on a Windows host).
#pragma once

#include <filesystem>

#include "platform/files.h"

namespace halvex::platform {

bool HostFileId(const std::filesystem::path& host, FileId* id);

}  // namespace halvex::platform
