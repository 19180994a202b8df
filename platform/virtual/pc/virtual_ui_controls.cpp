/*
 * Keeps the state of a form's gauge, animation and report list, and turns each into a
 * ControlSnapshot. Setters and getters hold the shared mutex for a single access, while the
 * SnapshotLocked methods take no lock and rely on a caller that already holds it. Nothing is
 * drawn, so a change shows only in a later getter call or snapshot.
 */
#include "platform/virtual/pc/virtual_ui_controls.h"

#include "platform/virtual/pc/virtual_ui.h"

namespace halvex::platform {

void VirtualGauge::SetMaxValue(int32_t max_value) {
  std::lock_guard lock(mutex_);
  values_.SetMaxValue(max_value);
}
int32_t VirtualGauge::MaxValue() {
  std::lock_guard lock(mutex_);
  return values_.MaxValue();
}
void VirtualGauge::SetProgress(int32_t progress) {
  std::lock_guard lock(mutex_);
  values_.SetProgress(progress);
}
int32_t VirtualGauge::Progress() {
  std::lock_guard lock(mutex_);
  return values_.Progress();
}
// Reads values_ directly: Progress() and MaxValue() would lock the mutex that the caller already
// holds, and std::mutex cannot be locked twice by one thread.
ControlSnapshot VirtualGauge::SnapshotLocked() const {
  return {"gauge",
          name_,
          std::to_string(values_.PercentDone()) + "%",
          true,
          {},
          "",
          {{"progress", std::to_string(values_.Progress())}, {"max", std::to_string(values_.MaxValue())}}};
}

void VirtualAnimation::SetActive(bool active) {
  std::lock_guard lock(mutex_);
  active_ = active;
}
bool VirtualAnimation::Active() {
  std::lock_guard lock(mutex_);
  return active_;
}
ControlSnapshot VirtualAnimation::SnapshotLocked() const {
  return {"animation", name_, "file-copy", true, {}, "", {{"active", active_ ? "1" : "0"}}};
}

void VirtualListView::AddItem(const std::string& caption, const std::vector<std::string>& sub_items) {
  std::lock_guard lock(mutex_);
  items_.emplace_back(caption, sub_items);
}
size_t VirtualListView::Count() {
  std::lock_guard lock(mutex_);
  return items_.size();
}
std::string VirtualListView::Caption(size_t index) {
  std::lock_guard lock(mutex_);
  return index < items_.size() ? items_[index].first : std::string();
}
// An index past the end is ignored. Later items move down by one, so after deleting item 0 the old
// item 1 answers to index 0.
void VirtualListView::DeleteItem(size_t index) {
  std::lock_guard lock(mutex_);
  if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}
void VirtualListView::Clear() {
  std::lock_guard lock(mutex_);
  items_.clear();
}
ControlSnapshot VirtualListView::SnapshotLocked() const {
  // The captions, one line each; the count as a field.
  std::string text;
  for (const auto& [caption, sub_items] : items_) text += (text.empty() ? "" : "\n") + caption;
  return {"list", name_, text, true, {}, "", {{"items", std::to_string(items_.size())}}};
}

}  // namespace halvex::platform
