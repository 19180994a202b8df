// The virtual window system's controls: label, button, memo, gauge, animation and report list. Each
// keeps its state under the UI's state lock, so any thread may take a snapshot.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_dpi.h"
#include "platform/ui_gauge.h"
#include "platform/virtual/pc/virtual_ui.h"

namespace halvex::platform {

// Keeps the state of a form's simple controls in memory; nothing is drawn. Each control holds a
// reference to a mutex it does not own, and VirtualForm passes the same one, the UI's state lock,
// to all of its controls. Methods the program calls take that lock themselves, while methods
// ending in Locked expect the caller to hold it, which lets VirtualForm::SnapshotLocked read every
// control in one consistent pass. The mutex is not recursive, so a method that locks, such as
// Text(), must not be called with the lock held. Names are const and are read without it.
class VirtualLabel : public Label {
 public:
  VirtualLabel(std::mutex& mutex, std::string name, const Bounds& bounds, std::string text)
      : mutex_(mutex), name_(std::move(name)), bounds_(bounds), text_(std::move(text)) {}
  const std::string& Name() const override { return name_; }
  void SetText(const std::string& text) override {
    std::lock_guard lock(mutex_);
    text_ = text;
  }
  std::string Text() override {
    std::lock_guard lock(mutex_);
    return text_;
  }
  // The reference points into guarded state: use or copy the text before releasing the lock.
  const std::string& TextLocked() const { return text_; }
  // At `dpi`, grown to the text, never below the place the form gave it.
  Bounds BoundsLocked(int32_t dpi) const {
    // The minimum width and the character width are both scaled before they are compared. At 96
    // DPI a 20-character text needs 20 * 6 = 120 pixels, so a label made 80 wide reports 120 and
    // one made 200 wide stays at 200.
    Bounds b = ScaleForDpi(bounds_, dpi);
    b.width = std::max(b.width,
                       static_cast<int32_t>(text_.size()) * ScaleForDpi(virtual_frame::kLabelCharWidth, dpi));
    return b;
  }

 private:
  std::mutex& mutex_;
  const std::string name_;
  // Kept as the form gave it, unscaled; BoundsLocked scales a copy, so a DPI change needs no
  // update here.
  const Bounds bounds_;
  std::string text_;
};

class VirtualButton : public Button {
 public:
  VirtualButton(std::mutex& mutex, std::string name, const Bounds& bounds, std::string caption)
      : mutex_(mutex), name_(std::move(name)), bounds_(bounds), caption_(std::move(caption)) {}
  const std::string& Name() const override { return name_; }
  void SetCaption(const std::string& caption) override {
    std::lock_guard lock(mutex_);
    caption_ = caption;
  }
  std::string Caption() override {
    std::lock_guard lock(mutex_);
    return caption_;
  }
  void SetOnClick(std::function<void()> on_click) override {
    std::lock_guard lock(mutex_);
    on_click_ = std::move(on_click);
  }
  void SetGlyph(const std::string& icon) override {
    std::lock_guard lock(mutex_);
    glyph_ = icon;
  }
  ControlSnapshot SnapshotLocked(int32_t dpi) const {
    // Filled by position: the values must follow the order of ControlSnapshot's fields.
    return {"button", name_, caption_, enabled_, ScaleForDpi(bounds_, dpi), glyph_, {}};
  }
  // Gives the handler even when the button is disabled; ClickableHandlerLocked is the one that
  // checks.
  const std::function<void()>& OnClickLocked() const { return on_click_; }
  void SetEnabled(bool enabled) override {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
  }
  bool Enabled() override {
    std::lock_guard lock(mutex_);
    return enabled_;
  }
  void SetFlatLook(const TextLook&) override {}  // nothing is drawn on the virtual PC
  const std::string& CaptionLocked() const { return caption_; }
  bool EnabledLocked() const { return enabled_; }
  // The click handler when the button can be clicked now.
  std::function<void()> ClickableHandlerLocked() const {
    // Returns a copy, so the caller can release the lock before running it. The result is empty
    // both for a disabled button and for one without a handler, and calling an empty std::function
    // throws, so test it first.
    return enabled_ ? on_click_ : std::function<void()>{};
  }

 private:
  std::mutex& mutex_;
  const std::string name_;
  const Bounds bounds_;
  std::string caption_;
  std::string glyph_;
  bool enabled_ = true;
  std::function<void()> on_click_;
};

class VirtualMemo : public Memo {
 public:
  VirtualMemo(std::mutex& mutex, std::string name) : mutex_(mutex), name_(std::move(name)) {}
  const std::string& Name() const override { return name_; }
  void Clear() override {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  void AppendLine(const std::string& line) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  // Returns a copy, so the caller can walk the lines while another thread appends or clears.
  std::vector<std::string> Lines() override {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The last line gets its "\n" too: lines "a" and "b" give "a\nb\n". A memo holding one empty
  // line gives "\n", which keeps it distinct from a memo with no lines.
  std::string TextLocked() const {
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    return text;
  }

 private:
  std::mutex& mutex_;
  const std::string name_;
  std::vector<std::string> lines_;
};

class VirtualGauge : public Gauge {
 public:
  VirtualGauge(std::mutex& mutex, std::string name) : mutex_(mutex), name_(std::move(name)) {}
  const std::string& Name() const override { return name_; }
  void SetMaxValue(int32_t max_value) override;
  int32_t MaxValue() override;
  void SetProgress(int32_t progress) override;
  int32_t Progress() override;
  ControlSnapshot SnapshotLocked() const;

 private:
  std::mutex& mutex_;
  const std::string name_;
  GaugeValues values_;
};

// The virtual PC has the system's file-copy clip.
class VirtualAnimation : public Animation {
 public:
  VirtualAnimation(std::mutex& mutex, std::string name) : mutex_(mutex), name_(std::move(name)) {}
  const std::string& Name() const override { return name_; }
  bool Available() override { return true; }
  void SetActive(bool active) override;
  bool Active() override;
  ControlSnapshot SnapshotLocked() const;

 private:
  std::mutex& mutex_;
  const std::string name_;
  bool active_ = false;
};

class VirtualListView : public ListView {
 public:
  VirtualListView(std::mutex& mutex, std::string name, std::vector<std::string> columns)
      : mutex_(mutex), name_(std::move(name)), columns_(std::move(columns)) {}
  const std::string& Name() const override { return name_; }
  void AddItem(const std::string& caption, const std::vector<std::string>& sub_items) override;
  size_t Count() override;
  std::string Caption(size_t index) override;
  void DeleteItem(size_t index) override;
  void Clear() override;
  ControlSnapshot SnapshotLocked() const;

 private:
  std::mutex& mutex_;
  const std::string name_;
  // Fixed at construction, so it can be read without the lock, unlike items_.
  const std::vector<std::string> columns_;
  std::vector<std::pair<std::string, std::vector<std::string>>> items_;
};

}  // namespace halvex::platform
