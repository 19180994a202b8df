#include "tray/FILEThread_clipboard.h"

namespace halvex::tray {

ClipboardWatcher::~ClipboardWatcher() {
  Stop();
}

void ClipboardWatcher::Start() {
  retry_timer_ = ui_.CreateTimer(kClipboardRetryMs, [this] { RetryTick(); });
  from_peer_.store(true);
  clipboard_.SetOnChange([this] { OnChange(); });
}

void ClipboardWatcher::Stop() {
  if (retry_timer_) retry_timer_->SetEnabled(false);
  clipboard_.SetOnChange({});
}

void ClipboardWatcher::OnChange() {
  if (from_peer_.exchange(false)) return;
  // A newer copy takes the place of the peer's text still waiting to be pasted.
  peer_waiting_.reset();
  TakeCopy();
}

void ClipboardWatcher::OnLinkUp(bool text_waiting) {
  if (text_waiting) TakeCopy();
}

void ClipboardWatcher::TakeCopy() {
  platform::ClipboardReading now = clipboard_.Read();
  if (!now.opened) {
    copy_waiting_ = true;
    ArmRetry();
    return;
  }
  copy_waiting_ = false;
  if (now.has_text && !now.marks.Private()) {
    port_.QueueText(now.text);
  } else {
    // Not text, or private: an older copy still waiting is no longer what the clipboard holds.
    port_.WithdrawText();
  }
}

void ClipboardWatcher::SetFromPeer(const std::u16string& text) {
  peer_waiting_ = text;
  if (!PastePeerText()) ArmRetry();
}

bool ClipboardWatcher::PastePeerText() {
  from_peer_.store(true);
  if (clipboard_.SetText(*peer_waiting_)) {
    peer_waiting_.reset();
    return true;
  }
  // Not set: the user's next copy must not be taken for it.
  from_peer_.store(false);
  return false;
}

void ClipboardWatcher::ArmRetry() {
  if (!retry_timer_ || retry_timer_->Enabled()) return;  // a retry under way keeps its count
  retries_left_ = kClipboardRetries;
  retry_timer_->SetEnabled(true);
}

void ClipboardWatcher::RetryTick() {
  if (copy_waiting_) TakeCopy();
  if (peer_waiting_) PastePeerText();
  if (!copy_waiting_ && !peer_waiting_) {
    retry_timer_->SetEnabled(false);
    return;
  }
  if (--retries_left_ > 0) return;
  retry_timer_->SetEnabled(false);
  if (copy_waiting_) port_.Tell(kCopyNotSentText);
  if (peer_waiting_) port_.Tell(kPeerTextNotPastedText);
  copy_waiting_ = false;
  peer_waiting_.reset();
}

}  // namespace halvex::tray
