// Clipboard facet: the system clipboard as Unicode text.
// Contract for every backend:
//  - SetText replaces the whole clipboard content with the text; false when the clipboard cannot be
//    opened (another program holds it) or the text cannot be stored.
//  - GetText is false when the clipboard cannot be opened or holds no text.
//  - SequenceNumber changes whenever the clipboard content changes, by this program or another.
//  - SetOnChange is called on the UI thread. The handler then runs on the UI thread after every change
//    of the content, by this program or another, and once soon after the registration itself (as a
//    clipboard viewer is told at once). A new handler replaces the old one; an empty one ends the
//    notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace halvex::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual bool SetText(const std::u16string& text) = 0;
  virtual bool GetText(std::u16string* text) = 0;
  virtual uint32_t SequenceNumber() = 0;
  virtual void SetOnChange(std::function<void()> on_change) = 0;
};

}  // namespace halvex::platform
