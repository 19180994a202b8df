/*
 * Counts every note added but keeps only the newest few, and builds the memo's text from both.
 */
#include "tray/Transfer_receive_notes.h"

namespace halvex::tray {

void ReceiveNotes::Add(const std::string& note) {
  ++count_;
  last_.push_front(note);
  if (last_.size() > kShown) last_.pop_back();
}

void ReceiveNotes::Clear() {
  count_ = 0;
  last_.clear();
}

std::vector<std::string> ReceiveNotes::Lines(const std::string& entry) const {
  std::vector<std::string> lines = {entry};
  if (count_ == 1) lines.push_back(last_.front());
  if (count_ < 2) return lines;
  // After notes a, b, c and d, the entry is followed by "4 files not saved; last: d", c and b.
  lines.push_back(std::to_string(count_) + " files not saved; last: " + last_.front());
  lines.insert(lines.end(), last_.begin() + 1, last_.end());
  return lines;
}

}  // namespace halvex::tray
