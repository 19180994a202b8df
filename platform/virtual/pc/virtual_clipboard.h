// Clipboard facet on the virtual PC: text held in memory. A test may make the clipboard busy, as when
// another program keeps it open.
#pragma once

#include <mutex>
#include <optional>

#include "platform/clipboard.h"

namespace halvex::platform {

class VirtualClipboard : public Clipboard {
 public:
  bool SetText(const std::u16string& text) override;
  bool GetText(std::u16string* text) override;
  uint32_t SequenceNumber() override;

  void SetBusy(bool busy);

 private:
  std::mutex mutex_;
  std::optional<std::u16string> text_;
  uint32_t sequence_ = 1;
  bool busy_ = false;
};

}  // namespace halvex::platform
