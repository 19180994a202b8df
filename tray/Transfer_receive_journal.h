// The file being received, remembered in the user's settings while it arrives, so that a start after
// a crash or a kill removes what was cut short: a file is on the Desktop only once it arrived whole,
// even when the program could not remove a part itself.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/registry.h"

namespace halvex::tray {

class ReceiveJournal {
 public:
  static constexpr const char* kValueName = "ReceivingFile";

  ReceiveJournal(platform::Registry& registry, platform::Files& files) : registry_(registry), files_(files) {}

  // `path` is being written; it stays noted until End.
  void Begin(const std::string& path);
  // The noted file arrived whole or was removed.
  void End();
  // At start-up: removes the file a previous run was still writing, when it lies below `desktop_dir`
  // (the only place files are received to), and forgets it.
  void RemoveLeftover(const std::string& desktop_dir);

 private:
  platform::Registry& registry_;
  platform::Files& files_;
};

}  // namespace halvex::tray
