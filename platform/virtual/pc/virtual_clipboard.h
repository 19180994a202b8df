// Clipboard facet on the virtual PC: text held in memory. A test may make the clipboard busy, as when
// another program keeps it open. Change events reach the UI thread through the poster the PC gives.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/clipboard.h"

namespace halvex::platform {

class VirtualClipboard : public Clipboard {
 public:
  bool SetText(const std::u16string& text) override;
  bool GetText(std::u16string* text) override;
  uint32_t SequenceNumber() override;
  void SetOnChange(std::function<void()> on_change) override;

  void SetBusy(bool busy);
  // How a change event is handed to the UI thread (the PC's UI task queue).
  using UiPoster = std::function<bool(std::function<void()>)>;
  void SetUiPoster(UiPoster post);

 private:
  std::mutex mutex_;
  std::optional<std::u16string> text_;
  uint32_t sequence_ = 1;
  bool busy_ = false;
  UiPoster post_;
  // Queued events hold it weakly: an event queued before a replacement or an end is dropped.
  std::shared_ptr<std::function<void()>> on_change_;

  void QueueChangeEventLocked();
};

}  // namespace halvex::platform
