// What a drop queues: each dropped file, and each dropped folder with everything inside it, in the
// order they are sent. Every folder comes before its contents, and a folder's files after all of its
// subfolders (Finder); entries within a folder come in the order the system lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace halvex::tray {

struct QueuedEntry {
  // FileList's caption: a folder's path relative to the drop folder ending in "\", or a file's full path.
  std::string caption;
  // The name the peer gets: the path relative to the folder that held the dropped item.
  std::string name;
  bool folder = false;
  // Given by the send queue, new for every entry queued: tells an entry from a later one of the same
  // names.
  uint64_t serial = 0;
};

struct DropRefusal {
  std::string path;
  std::string reason;
};

struct DropPlan {
  // The folder, with its trailing "\", that held the last dropped item (DropBaseFolder).
  std::string base_folder;
  std::vector<QueuedEntry> entries;
  // What cannot be sent whole and is left out (with everything inside, for a folder).
  std::vector<DropRefusal> refused;
};

// A file of 4 GiB or more does not fit FileStart's 32-bit size.
inline constexpr uint64_t kMaxSendableSize = 0xFFFFFFFFull;

// FilesDropped's walk over the dropped paths.
DropPlan PlanDrop(platform::Files& files, const std::vector<std::string>& paths);

// Finder(base, folder): appends the contents of `folder` (ending in "\") to `plan`, recursively.
void Finder(platform::Files& files, const std::string& base, const std::string& folder, DropPlan* plan);

// The message box text for what a drop left out.
std::string DropRefusalMessage(const std::vector<DropRefusal>& refused);

}  // namespace halvex::tray
