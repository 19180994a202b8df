// The virtual PC's control interface: one text command in, its answer out. User actions (menu and tray
// clicks, closing a form, session end, power events, moving the mouse, the clipboard) and reads of the
// PC's state (tray icon, menu, forms, message boxes, cursor, keys, clipboard, registry). The command
// list is in README.md ("Driving a virtual PC").
//
// Answer: zero or more data lines, then "ok" or "error <reason>". A data line is a kind followed by
// key=value fields; a value with blanks, quotes, backslashes or control characters is written in
// double quotes with C escapes (\" \\ \n \r \t \xHH). Text is UTF-8.
#pragma once

#include <string>

namespace halvex::platform {

class VirtualPc;

class VirtualPcControl {
 public:
  explicit VirtualPcControl(VirtualPc& pc) : pc_(pc) {}
  // Runs one command line; returns the whole answer, each line ending in '\n'.
  std::string Execute(const std::string& line);

 private:
  VirtualPc& pc_;
};

// Writes a field value as the answers do (quoted only when needed).
std::string ControlValue(const std::string& text);

}  // namespace halvex::platform
