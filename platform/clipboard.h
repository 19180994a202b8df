// Clipboard facet: the system clipboard as Unicode text.
// Contract for every backend:
//  - Every call opens the clipboard with a short retry (OpenWithRetry): other programs hold it open
//    for milliseconds, clipboard tools often in answer to the very change this program answers, so
//    only a hold longer than kClipboardOpenWaitMs makes a call fail.
//  - SetText replaces the whole clipboard content with the text, owned by a window of the program (on
//    Windows a content set without an owner window may be refused); false when the clipboard cannot
//    be opened or the text cannot be stored.
//  - Read tells what the clipboard holds, under one opening: its text and the marks the program that
//    copied it put beside it.
//  - SequenceNumber changes whenever the clipboard content changes, by this program or another.
//  - SetOnChange is called on the UI thread. The handler then runs on the UI thread after every change
//    of the content, by this program or another, and once soon after the registration itself (as a
//    clipboard viewer is told at once). A new handler replaces the old one; an empty one ends the
//    notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace halvex::platform {

// The registered formats that password managers put beside what they copy, so that clipboard tools
// leave it alone: the first by its presence, the second by a DWORD of 0.
inline constexpr const wchar_t* kExcludeFromMonitorFormat = L"ExcludeClipboardContentFromMonitorProcessing";
inline constexpr const wchar_t* kCanIncludeInHistoryFormat = L"CanIncludeInClipboardHistory";

struct ClipboardMarks {
  bool exclude_from_monitor_processing = false;
  std::optional<uint32_t> can_include_in_history;  // its DWORD, when the format is there
  // Content not to be looked at or passed on.
  bool Private() const { return exclude_from_monitor_processing || can_include_in_history == 0u; }
};

struct ClipboardReading {
  bool opened = false;  // false: another program held the clipboard past the retry
  bool has_text = false;
  std::u16string text;
  ClipboardMarks marks;
};

inline constexpr uint32_t kClipboardOpenWaitMs = 100;
inline constexpr uint32_t kClipboardOpenRetryMs = 10;

// Calls `open` until it is true or kClipboardOpenWaitMs have passed on `clock`, kClipboardOpenRetryMs
// apart; returns the last answer.
bool OpenWithRetry(Clock& clock, const std::function<bool()>& open);

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual bool SetText(const std::u16string& text) = 0;
  virtual ClipboardReading Read() = 0;
  virtual uint32_t SequenceNumber() = 0;
  virtual void SetOnChange(std::function<void()> on_change) = 0;

  // The text, marked or not; false when there is none or the clipboard stayed held.
  bool GetText(std::u16string* text) {
    ClipboardReading reading = Read();
    if (!reading.has_text) return false;
    *text = std::move(reading.text);
    return true;
  }
};

}  // namespace halvex::platform
