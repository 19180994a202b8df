#include "platform/ui_menu_item.h"

namespace halvex::platform {

MenuItemState::MenuItemState(std::mutex& guard, std::string name, std::string caption)
    : guard_(guard), name_(std::move(name)), caption_(std::move(caption)) {}

void MenuItemState::SetCaption(const std::string& caption) {
  std::lock_guard lock(guard_);
  caption_ = caption;
}

std::string MenuItemState::Caption() {
  std::lock_guard lock(guard_);
  return caption_;
}

void MenuItemState::SetVisible(bool visible) {
  std::lock_guard lock(guard_);
  visible_ = visible;
}

bool MenuItemState::Visible() {
  std::lock_guard lock(guard_);
  return visible_;
}

void MenuItemState::SetEnabled(bool enabled) {
  std::lock_guard lock(guard_);
  enabled_ = enabled;
}

bool MenuItemState::Enabled() {
  std::lock_guard lock(guard_);
  return enabled_;
}

void MenuItemState::SetOnClick(std::function<void()> on_click) {
  std::lock_guard lock(guard_);
  on_click_ = std::move(on_click);
}

void MenuItemState::SetImageIndex(int index) {
  std::lock_guard lock(guard_);
  image_index_ = index;
}

int MenuItemState::ImageIndex() {
  std::lock_guard lock(guard_);
  return image_index_;
}

}  // namespace halvex::platform
