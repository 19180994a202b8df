// Clipboard facet on the virtual PC: text held in memory, with the marks the program that copied it
// put beside it. Another program may hold the clipboard open, for a while (Hold, the control command
// hold-clipboard) or until released (SetBusy); every call then retries as the Windows backend does.
// Change events reach the UI thread through the poster the PC gives.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/clipboard.h"

namespace halvex::platform {

class VirtualClipboard : public Clipboard {
 public:
  explicit VirtualClipboard(Clock& clock) : clock_(clock) {}
  bool SetText(const std::u16string& text) override;
  ClipboardReading Read() override;
  uint32_t SequenceNumber() override;
  void SetOnChange(std::function<void()> on_change) override;

  // Another program's copy, with its marks (a password manager's, for one); that program keeps the
  // clipboard open for `hold_ms` more, so the change is told while it is held.
  bool SetTextWithMarks(const std::u16string& text, const ClipboardMarks& marks, uint32_t hold_ms = 0);
  // Another program opens the clipboard and keeps it open for `milliseconds` of the PC's clock.
  void Hold(uint32_t milliseconds);
  void SetBusy(bool busy);
  // How a change event is handed to the UI thread (the PC's UI task queue).
  using UiPoster = std::function<bool(std::function<void()>)>;
  void SetUiPoster(UiPoster post);

 private:
  // Runs `step` with the clipboard open, retrying while another program holds it.
  bool WithClipboardOpen(const std::function<void()>& step);
  void QueueChangeEventLocked();

  Clock& clock_;
  std::mutex mutex_;
  std::optional<std::u16string> text_;
  ClipboardMarks marks_;
  uint32_t sequence_ = 1;
  bool busy_ = false;
  uint64_t held_until_ms_ = 0;
  UiPoster post_;
  // Queued events hold it weakly: an event queued before a replacement or an end is dropped.
  std::shared_ptr<std::function<void()>> on_change_;
};

}  // namespace halvex::platform
