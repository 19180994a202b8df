// What the transfer window's memo says under the current entry about the files that did not arrive:
// a count and the last few notes, so a peer sending thousands of refused names costs the memo a few
// lines, not one per file redrawn in full each time.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace halvex::tray {

class ReceiveNotes {
 public:
  static constexpr size_t kShown = 3;

  void Add(const std::string& note);
  void Clear();
  size_t Count() const { return count_; }
  // The memo's lines: `entry`, then the one note, or "N files not saved; last: ..." and the notes
  // before the last, newest first.
  std::vector<std::string> Lines(const std::string& entry) const;

 private:
  size_t count_ = 0;
  std::deque<std::string> last_;  // newest first, at most kShown
};

}  // namespace halvex::tray
