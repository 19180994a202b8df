// Controls of the win32 forms beyond plain labels and buttons: the multi-line memo, fonts from a
// TextLook, the owner-drawn flat button face, and the text conversions these need. Used by
// win32_ui.cpp only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/ui.h"

namespace halvex::platform {

// Program text is UTF-8; text that is not valid UTF-8 (from an ANSI INI file) is read in the ANSI code page.
std::wstring WideText(const std::string& text);

// A font for a TextLook; null when the look keeps the system's font. The caller deletes it.
HFONT CreateLookFont(const TextLook& look);

// Draws an owner-drawn button flat: a thin frame, the face in `face_colour`, the caption in the look's
// colour (grey while disabled), pushed in while pressed.
void DrawFlatButton(const DRAWITEMSTRUCT& item, const TextLook& look, COLORREF face_colour);

class Win32Memo : public Memo {
 public:
  Win32Memo(std::string name, HWND parent, const Bounds& bounds, const MemoLook& look);
  ~Win32Memo() override;
  const std::string& Name() const override { return name_; }
  void Clear() override;
  void AppendLine(const std::string& line) override;
  std::vector<std::string> Lines() override { return lines_; }
  HWND window() const { return window_; }

 private:
  const std::string name_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  std::vector<std::string> lines_;
};

// A static control showing a picture through a bitmap it owns.
class Win32Picture {
 public:
  Win32Picture(HWND parent, const Bounds& bounds, const Picture& picture);
  ~Win32Picture();
  Win32Picture(const Win32Picture&) = delete;
  Win32Picture& operator=(const Win32Picture&) = delete;

 private:
  HWND window_ = nullptr;
  HBITMAP bitmap_ = nullptr;
};

}  // namespace halvex::platform
