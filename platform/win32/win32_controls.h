// Controls of the win32 forms beyond plain labels and buttons: the multi-line memo, fonts from a
// TextLook and the owner-drawn flat button face. Used by win32_ui.cpp only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace halvex::platform {

// A font for a TextLook at `dpi` (its height is in 96-DPI units); the system's message font at that
// DPI when the look keeps the system's. Null when it cannot be made. The caller deletes it.
HFONT CreateLookFont(const TextLook& look, int dpi);
// The system's message font (what dialogs letter their controls in) at `dpi`.
HFONT CreateMessageFont(int dpi);

// Draws an owner-drawn button flat: a thin frame, the face in `face_colour`, the caption in the look's
// colour (grey while disabled), pushed in while pressed.
void DrawFlatButton(const DRAWITEMSTRUCT& item, const TextLook& look, COLORREF face_colour);

class Win32Memo : public Memo {
 public:
  // `bounds` in 96-DPI units, placed and lettered for `dpi`.
  Win32Memo(std::string name, HWND parent, const Bounds& bounds, const MemoLook& look, int dpi);
  ~Win32Memo() override;
  // Placed and lettered again for another DPI.
  void ApplyDpi(int dpi);
  const std::string& Name() const override { return name_; }
  void Clear() override;
  void AppendLine(const std::string& line) override;
  std::vector<std::string> Lines() override { return lines_; }
  HWND window() const { return window_; }

 private:
  const std::string name_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  const Bounds bounds_;
  const TextLook look_;
  std::vector<std::string> lines_;
};

// A static control showing a picture through a bitmap it owns, drawn for the form's DPI.
class Win32Picture {
 public:
  Win32Picture(HWND parent, const Bounds& bounds, std::function<Picture(int32_t)> draw, int dpi);
  ~Win32Picture();
  Win32Picture(const Win32Picture&) = delete;
  Win32Picture& operator=(const Win32Picture&) = delete;
  // Drawn and placed again for another DPI.
  void ApplyDpi(int dpi);

 private:
  HWND window_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  const Bounds bounds_;
  const std::function<Picture(int32_t)> draw_;
};

}  // namespace halvex::platform
