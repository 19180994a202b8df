/*
 * Keeps the text, its sequence number and the busy flag under one mutex; an accepted write stores
 * the text, raises the number and posts a change event through the UI poster if a handler is set.
 */
#include "platform/virtual/pc/virtual_clipboard.h"

namespace halvex::platform {

bool VirtualClipboard::SetText(const std::u16string& text) {
  std::lock_guard lock(mutex_);
  if (busy_) return false;
  // Text ends at its first terminator, as CF_UNICODETEXT does.
  text_ = text.substr(0, text.find(u'\0'));
  ++sequence_;
  QueueChangeEventLocked();
  return true;
}

bool VirtualClipboard::GetText(std::u16string* text) {
  std::lock_guard lock(mutex_);
  if (busy_ || !text_) return false;
  *text = *text_;
  return true;
}

uint32_t VirtualClipboard::SequenceNumber() {
  std::lock_guard lock(mutex_);
  return sequence_;
}

void VirtualClipboard::SetOnChange(std::function<void()> on_change) {
  std::lock_guard lock(mutex_);
  on_change_ = on_change ? std::make_shared<std::function<void()>>(std::move(on_change)) : nullptr;
  if (on_change_) QueueChangeEventLocked();  // the registration's own event
}

void VirtualClipboard::SetUiPoster(UiPoster post) {
  std::lock_guard lock(mutex_);
  post_ = std::move(post);
}

void VirtualClipboard::QueueChangeEventLocked() {
  if (!on_change_ || !post_) return;
  std::weak_ptr<std::function<void()>> handler = on_change_;
  // The poster is called with mutex_ held, so it has to queue the task, not run it here: a handler
  // that reads the clipboard would lock mutex_ again.
  post_([handler] {
    if (auto current = handler.lock()) (*current)();
  });
}

void VirtualClipboard::SetBusy(bool busy) {
  std::lock_guard lock(mutex_);
  busy_ = busy;
}

}  // namespace halvex::platform
