// A tray menu item's state, written once for both UI backends: what the program sets reads back as
// set, and only a visible, enabled item can be chosen. The backend names the lock that guards it (the
// virtual PC's snapshots read it from any thread; on Windows the tray's own lock, taken on the UI thread).
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/ui.h"

namespace halvex::platform {

// What a menu item shows.
struct MenuItemSnapshot {
  std::string name;
  std::string caption;
  bool visible = false;
  bool enabled = false;
  int image_index = -1;
};

class MenuItemState final : public MenuItem {
 public:
  MenuItemState(std::mutex& guard, std::string name, std::string caption);
  const std::string& Name() const override { return name_; }
  void SetCaption(const std::string& caption) override;
  std::string Caption() override;
  void SetVisible(bool visible) override;
  bool Visible() override;
  void SetEnabled(bool enabled) override;
  bool Enabled() override;
  void SetOnClick(std::function<void()> on_click) override;
  void SetImageIndex(int index) override;
  int ImageIndex() override;

  // With the guard held:
  MenuItemSnapshot SnapshotLocked() const { return {name_, caption_, visible_, enabled_, image_index_}; }
  // The click handler when the item can be chosen now, else none.
  std::function<void()> ClickableHandlerLocked() const {
    return visible_ && enabled_ ? on_click_ : std::function<void()>{};
  }

 private:
  std::mutex& guard_;
  const std::string name_;
  std::string caption_;
  bool visible_ = true;
  bool enabled_ = true;
  int image_index_ = -1;
  std::function<void()> on_click_;
};

}  // namespace halvex::platform
