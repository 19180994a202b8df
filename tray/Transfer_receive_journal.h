// The file being received, remembered in the user's settings while it arrives, so that a start after
// a crash or a kill removes what was cut short: a file is on the Desktop only once it arrived whole,
// even when the program could not remove a part itself. The note holds the file's name and its
// identity, so that only the very file this program created goes, never one that took its name since.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/registry.h"

namespace halvex::tray {

class ReceiveJournal {
 public:
  static constexpr const char* kValueName = "ReceivingFile";
  static constexpr const char* kIdValueName = "ReceivingFileId";

  ReceiveJournal(platform::Registry& registry, platform::Files& files) : registry_(registry), files_(files) {}

  // `path`, the file `id`, is being written; it stays noted until End.
  void Begin(const std::string& path, const platform::FileId& id);
  // The noted file arrived whole or was removed.
  void End();
  // At start-up: removes the file a previous run was still writing, when it is a name the receiver
  // gives below `desktop_dir` (the only place files are received to) and still the same file, and
  // forgets it.
  void RemoveLeftover(const std::string& desktop_dir);

 private:
  platform::Registry& registry_;
  platform::Files& files_;
};

}  // namespace halvex::tray
