#include "platform/virtual/pc/virtual_clipboard.h"

namespace halvex::platform {

bool VirtualClipboard::SetText(const std::u16string& text) {
  std::lock_guard lock(mutex_);
  if (busy_) return false;
  // Text ends at its first terminator, as CF_UNICODETEXT does.
  text_ = text.substr(0, text.find(u'\0'));
  ++sequence_;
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

void VirtualClipboard::SetBusy(bool busy) {
  std::lock_guard lock(mutex_);
  busy_ = busy;
}

}  // namespace halvex::platform
