/*
 * Keeps one clipboard text with its marks and a sequence number behind mutex_. Reads and writes go
 * through WithClipboardOpen, which takes the lock afresh on each attempt, so Hold and SetBusy can
 * get in between tries. A write then posts a change event to the registered handler.
 */
#include "platform/virtual/pc/virtual_clipboard.h"

namespace halvex::platform {

bool VirtualClipboard::WithClipboardOpen(const std::function<void()>& step) {
  return OpenWithRetry(clock_, [&] {
    std::lock_guard lock(mutex_);
    // A refused attempt leaves the state untouched. With a hold until 1300, an attempt at 1299
    // fails and one at 1300 succeeds.
    if (busy_ || clock_.NowMs() < held_until_ms_) return false;
    // The step runs under mutex_, so it must not call a method that locks it again.
    step();
    return true;
  });
}

bool VirtualClipboard::SetText(const std::u16string& text) {
  return SetTextWithMarks(text, {});
}

bool VirtualClipboard::SetTextWithMarks(const std::u16string& text, const ClipboardMarks& marks,
                                        uint32_t hold_ms) {
  return WithClipboardOpen([&] {
    // Text ends at its first terminator, as CF_UNICODETEXT does.
    text_ = text.substr(0, text.find(u'\0'));
    // SetText passes empty marks, which clears those of the copy before.
    marks_ = marks;
    ++sequence_;
    if (hold_ms) held_until_ms_ = clock_.NowMs() + hold_ms;
    QueueChangeEventLocked();
  });
}

ClipboardReading VirtualClipboard::Read() {
  ClipboardReading reading;
  reading.opened = WithClipboardOpen([&] {
    reading.has_text = text_.has_value();
    if (text_) reading.text = *text_;
    reading.marks = marks_;
  });
  return reading;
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
  // Without a handler or a poster the event is dropped, not kept for later.
  if (!on_change_ || !post_) return;
  std::weak_ptr<std::function<void()>> handler = on_change_;
  post_([handler] {
    if (auto current = handler.lock()) (*current)();
  });
}

void VirtualClipboard::Hold(uint32_t milliseconds) {
  std::lock_guard lock(mutex_);
  held_until_ms_ = clock_.NowMs() + milliseconds;
}

void VirtualClipboard::SetBusy(bool busy) {
  std::lock_guard lock(mutex_);
  busy_ = busy;
}

}  // namespace halvex::platform
