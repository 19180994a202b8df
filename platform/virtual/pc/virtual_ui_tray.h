// The tray icon of the virtual window system: its state and menu under the UI's state lock, and whether
// the shell shows it (it leaves the notification area when the shell restarts, and the shell may refuse
// an add while busy).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_menu_item.h"
#include "platform/virtual/pc/virtual_ui.h"

namespace halvex::platform {

// Being visible and being in the shell are separate states: visible_ is what the program asked
// for, in_shell_ whether the shell took the icon. Methods ending in Locked need the caller to hold
// ui_.state_mutex_; the public overrides take it themselves.
class VirtualTrayIcon : public TrayIcon {
 public:
  VirtualTrayIcon(VirtualUi& ui, std::string hint) : ui_(ui), hint_(std::move(hint)) {}
  ~VirtualTrayIcon() override {
    std::lock_guard lock(ui_.state_mutex_);
    // The UI keeps plain pointers in trays_, so the icon must leave the list under the lock before
    // its members go.
    std::erase(ui_.trays_, this);
  }
  void SetImages(const std::string& image_list) override {
    std::lock_guard lock(ui_.state_mutex_);
    image_list_ = image_list;
  }
  void SetImageIndex(int index) override {
    std::lock_guard lock(ui_.state_mutex_);
    image_index_ = index;
  }
  int ImageIndex() override {
    std::lock_guard lock(ui_.state_mutex_);
    return image_index_;
  }
  void SetHint(const std::string& hint) override {
    std::lock_guard lock(ui_.state_mutex_);
    hint_ = hint;
  }
  void SetVisible(bool visible) override {
    bool refused = false;
    {
      std::lock_guard lock(ui_.state_mutex_);
      visible_ = visible;
      // Showing the icon again then needs a new add, which the shell may refuse. While hidden it
      // wants no add, so AddToShellLocked returns true and uses up no refusal.
      if (!visible) in_shell_ = false;
      refused = !ui_.AddToShellLocked(*this);
    }
    // Done after the block because the timer's SetEnabled takes the state lock too.
    if (refused) ui_.tray_retry_->SetEnabled(true);
  }
  bool Visible() override {
    std::lock_guard lock(ui_.state_mutex_);
    return visible_;
  }
  void SetOnClick(std::function<void()> on_click) override {
    std::lock_guard lock(ui_.state_mutex_);
    on_click_ = std::move(on_click);
  }
  void SetOnDoubleClick(std::function<void()> on_double_click) override {
    std::lock_guard lock(ui_.state_mutex_);
    on_double_click_ = std::move(on_double_click);
  }
  MenuItem& AddMenuItem(const std::string& name, const std::string& caption) override {
    std::lock_guard lock(ui_.state_mutex_);
    // Items sit behind unique_ptr, so the reference returned stays valid when the vector grows.
    items_.push_back(std::make_unique<MenuItemState>(ui_.state_mutex_, name, caption));
    return *items_.back();
  }
  MenuItem* FindMenuItem(const std::string& name) override {
    std::lock_guard lock(ui_.state_mutex_);
    return FindLocked(name);
  }
  void ShowBalloon(const std::string& title, const std::string& text) override {
    std::lock_guard lock(ui_.state_mutex_);
    // There is one waiting slot: of two balloons requested while the icon is out of the shell,
    // only the second is recorded, once the icon enters.
    pending_balloon_ = BalloonRecord{title, text};
    if (in_shell_) ShowPendingBalloonLocked();
  }
  // The shell's side.
  bool WantsShellLocked() const { return visible_ && !in_shell_; }
  void EnterShellLocked() {
    in_shell_ = true;
    ShowPendingBalloonLocked();
  }
  // visible_ stays as it is, so a visible icon wants the shell again and the next RetryTrayAdds
  // can put it back.
  void LeaveShellLocked() { in_shell_ = false; }

  MenuItemState* FindLocked(const std::string& name) const {
    // With duplicate names the item added first is found.
    for (const auto& item : items_) {
      if (item->Name() == name) return item.get();
    }
    return nullptr;
  }
  TraySnapshot SnapshotLocked() const {
    TraySnapshot snapshot{hint_, visible_, image_index_, image_list_, {}, in_shell_, balloons_};
    for (const auto& item : items_) snapshot.menu.push_back(item->SnapshotLocked());
    return snapshot;
  }
  // Returns a copy, so the caller can run it after releasing the lock; an empty one means the
  // click has no effect.
  std::function<void()> ClickHandlerLocked(bool double_click) const {
    if (!visible_ || !in_shell_) return {};  // an icon the shell does not show takes no clicks
    return double_click ? on_double_click_ : on_click_;
  }

 private:
  VirtualUi& ui_;
  std::string hint_;
  bool visible_ = true;
  int image_index_ = 0;
  std::string image_list_;
  std::function<void()> on_click_;
  std::function<void()> on_double_click_;
  std::vector<std::unique_ptr<MenuItemState>> items_;
  // Starts false although visible_ starts true: CreateTrayIcon lists the icon first and then tries
  // to add it.
  bool in_shell_ = false;
  std::optional<BalloonRecord> pending_balloon_;
  std::vector<BalloonRecord> balloons_;

  void ShowPendingBalloonLocked() {
    // balloons_ therefore holds the balloons that were shown, in order, while one still waiting is
    // absent from the snapshot.
    if (pending_balloon_) balloons_.push_back(*pending_balloon_);
    pending_balloon_.reset();
  }
};

}  // namespace halvex::platform
