// The win32 UI's label (a static control that grows to its text) and push button (drawn by us when it
// has a glyph or a flat look), gauge (a painted blue bar with its
// percentage), file-copy animation (the common controls' ANIMATE with the system's clip from
// shell32; left empty where the system has none), and report list (a LISTVIEW in report view).
// Texts are UTF-8 on our side and go to the controls through the wide calls.
// Also the form's file drop: the paths of a WM_DROPFILES.
#pragma once

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_dpi.h"
#include "platform/ui_gauge.h"
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_dpi.h"
#include "platform/win32/win32_ui_pictures.h"
#include "platform/win32/win32_wide.h"

namespace halvex::platform {

// A window's text, UTF-8.
std::string WindowText(HWND window);

class Win32Label : public Label {
 public:
  // `bounds` in 96-DPI units; the label is placed for `dpi`.
  Win32Label(std::string name, HWND window, const Bounds& bounds, int dpi)
      : name_(std::move(name)), window_(window), logical_(bounds), bounds_(ScaleForDpi(bounds, dpi)) {}
  const std::string& Name() const override { return name_; }
  void SetText(const std::string& text) override {
    SetWindowTextW(window_, WideFromUtf8(text).c_str());
    FitText();
  }
  // Grows the label to its text in its font, never below the place it was given. A label given room
  // for two lines or more keeps its width and wraps its words (as a static control draws them), growing
  // only in height.
  void FitText() {
    const std::string text = Text();
    SIZE line = win32_pictures::TextExtent(window_, text);
    SIZE fitted = line;
    if (line.cy > 0 && bounds_.height >= 2 * line.cy) {
      fitted = win32_pictures::TextExtent(window_, text, bounds_.width);
      fitted.cx = bounds_.width;
    }
    SetWindowPos(window_, nullptr, bounds_.left, bounds_.top, std::max<int>(bounds_.width, fitted.cx),
                 std::max<int>(bounds_.height, fitted.cy), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Placed for another DPI; FitText follows once the form's font is made for it.
  void ApplyDpi(int dpi) { bounds_ = ScaleForDpi(logical_, dpi); }
  HWND Window() const { return window_; }
  std::string Text() override { return WindowText(window_); }

 private:
  const std::string name_;
  HWND window_;
  const Bounds logical_;
  Bounds bounds_;  // at the form's DPI
};

class Win32Button : public Button {
 public:
  // `bounds` in 96-DPI units.
  Win32Button(std::string name, HWND window, const Bounds& bounds, int dpi)
      : name_(std::move(name)), window_(window), logical_(bounds), dpi_(dpi) {}
  ~Win32Button() override {
    if (glyph_) DestroyIcon(glyph_);
    if (font_) DeleteObject(font_);
  }
  const std::string& Name() const override { return name_; }
  void SetCaption(const std::string& caption) override {
    SetWindowTextW(window_, WideFromUtf8(caption).c_str());
  }
  std::string Caption() override { return WindowText(window_); }
  void SetOnClick(std::function<void()> on_click) override { on_click_ = std::move(on_click); }
  void SetGlyph(const std::string& icon) override {
    glyph_name_ = icon;
    if (glyph_) DestroyIcon(glyph_);
    glyph_ = win32_pictures::LoadIconResource(icon, GlyphSize());
    // A system push button shows a picture or a caption, not both: the button draws itself.
    SendMessageW(window_, BM_SETSTYLE, glyph_ ? BS_OWNERDRAW : BS_PUSHBUTTON, TRUE);
  }
  void SetEnabled(bool enabled) override { EnableWindow(window_, enabled ? TRUE : FALSE); }
  bool Enabled() override { return IsWindowEnabled(window_) != FALSE; }
  void SetFlatLook(const TextLook& look) override {
    look_ = look;
    flat_ = true;
    LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    SetWindowLongPtrW(window_, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
    if (font_) DeleteObject(font_);
    font_ = CreateLookFont(look, dpi_);
    if (font_) SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    InvalidateRect(window_, nullptr, TRUE);
  }
  // Placed, lettered and pictured again for another DPI (after the form's font is made for it).
  void ApplyDpi(int dpi) {
    dpi_ = dpi;
    const Bounds b = ScaleForDpi(logical_, dpi);
    SetWindowPos(window_, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (!glyph_name_.empty()) {
      if (glyph_) DestroyIcon(glyph_);
      glyph_ = win32_pictures::LoadIconResource(glyph_name_, GlyphSize());
    }
    if (flat_) SetFlatLook(look_);
  }
  void Click() {
    auto on_click = on_click_;
    if (on_click) on_click();
  }
  void Draw(const DRAWITEMSTRUCT& item) {
    win32_pictures::DrawGlyphButton(item, glyph_, GlyphSize(), Caption());
  }
  HWND window() const { return window_; }
  bool flat() const { return flat_; }
  const TextLook& look() const { return look_; }

 private:
  // A small icon at the button's DPI.
  int GlyphSize() const { return win32_dpi::SystemMetric(SM_CXSMICON, dpi_); }

  const std::string name_;
  HWND window_;
  const Bounds logical_;
  int dpi_;
  HICON glyph_ = nullptr;
  std::string glyph_name_;
  std::function<void()> on_click_;
  bool flat_ = false;
  TextLook look_;
  HFONT font_ = nullptr;
};

std::unique_ptr<Gauge> CreateWin32Gauge(HWND parent, const std::string& name, const Bounds& bounds);
std::unique_ptr<Animation> CreateWin32FileCopyAnimation(HWND parent, const std::string& name,
                                                        const Bounds& bounds);
std::unique_ptr<ListView> CreateWin32ReportList(HWND parent, const std::string& name, const Bounds& bounds,
                                                const std::vector<std::string>& columns);

// The paths of a drop (UTF-8); releases the drop.
std::vector<std::string> TakeDroppedPaths(HDROP drop);

// A single fixed border and only the close button.
void SetWin32CloseButtonOnly(HWND window);

}  // namespace halvex::platform
