// What "linked" means to a test, once. Through the control socket it is what the user sees: "KVM PIP"
// on the tray menu is usable only while the program is linked to its peer. In one process it is the
// link context: up, and the sync exchange over (the sender back at its turns).
#pragma once

#include <sstream>
#include <string>

#include "tray/link_context.h"

namespace halvex::test_support {

// `menu` is a program's answer to the control command "menu".
inline bool MenuSaysLinked(const std::string& menu) {
  std::istringstream lines(menu);
  for (std::string line; std::getline(lines, line);)
    if (line.find("name=nPIP ") != std::string::npos) return line.find(" enabled=1") != std::string::npos;
  return false;
}

inline bool Linked(const tray::LinkContext& link) {
  return link.LinkUp.load() && !link.SyncNeeded.load();
}

}  // namespace halvex::test_support
