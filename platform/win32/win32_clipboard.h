// Clipboard facet on Windows.
#pragma once

#include "platform/clipboard.h"

namespace halvex::platform {

class Win32Clipboard : public Clipboard {
 public:
  bool SetText(const std::u16string& text) override;
  bool GetText(std::u16string* text) override;
  uint32_t SequenceNumber() override;
};

}  // namespace halvex::platform
