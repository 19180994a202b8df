#include "platform/win32/win32_ui_pictures.h"

#include <algorithm>

namespace halvex::platform::win32_pictures {
namespace {

constexpr int kGlyphSpacing = 4;    // between a button's glyph and its caption, as the class library has it
constexpr int kMenuPictureGap = 4;  // between a menu item's picture and its caption

class ScopedSelect {
 public:
  ScopedSelect(HDC dc, HGDIOBJ object) : dc_(dc), old_(object ? SelectObject(dc, object) : nullptr) {}
  ~ScopedSelect() {
    if (old_) SelectObject(dc_, old_);
  }
  ScopedSelect(const ScopedSelect&) = delete;
  ScopedSelect& operator=(const ScopedSelect&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

}  // namespace

HICON LoadIconResource(const std::string& name, int size) {
  if (name.empty()) return nullptr;
  return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), name.c_str(), IMAGE_ICON, size, size, 0));
}

HBITMAP LoadBitmapResource(const std::string& name) {
  if (name.empty()) return nullptr;
  return static_cast<HBITMAP>(
      LoadImageA(GetModuleHandleA(nullptr), name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

HFONT CreateFormFont(const std::string& face, int height, bool bold) {
  if (face.empty()) return nullptr;
  // A negative height asks for the character height, as the class library's Font.Height does.
  return CreateFontA(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     face.c_str());
}

SIZE TextExtent(HWND control, const std::string& text, int wrap_width) {
  SIZE size{0, 0};
  HDC dc = GetDC(control);
  if (!dc) return size;
  {
    ScopedSelect font(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    if (wrap_width > 0) {
      RECT box{0, 0, wrap_width, 0};
      DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &box,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      size = {box.right - box.left, box.bottom - box.top};
    } else {
      GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    }
  }
  ReleaseDC(control, dc);
  return size;
}

DWORD FormWindowStyle(const FormStyle& style) {
  if (!style.caption_bar) return WS_POPUP;
  DWORD window_style = WS_OVERLAPPED | WS_CAPTION;
  if (style.system_buttons) window_style |= WS_SYSMENU | WS_MINIMIZEBOX;
  if (style.border == FormBorder::kSizeable) {
    window_style |= WS_THICKFRAME;
    if (style.system_buttons) window_style |= WS_MAXIMIZEBOX;
  }
  return window_style;
}

DWORD FormExStyle(const FormStyle& style, DWORD ex_style) {
  auto with = [&ex_style](DWORD bit, bool on) { ex_style = on ? ex_style | bit : ex_style & ~bit; };
  with(WS_EX_COMPOSITED, style.double_buffered);
  with(WS_EX_LAYERED, style.alpha < 255);
  with(WS_EX_TOOLWINDOW, style.tool_window);
  with(WS_EX_NOACTIVATE, style.no_activate);
  return ex_style;
}

Bounds FormOuterBounds(const FormStyle& style, DWORD window_style, DWORD ex_style, const Bounds& current) {
  RECT frame{0, 0, style.client_width, style.client_height};
  AdjustWindowRectEx(&frame, window_style, FALSE, ex_style);
  Bounds bounds{current.left, current.top, frame.right - frame.left, frame.bottom - frame.top};
  if (style.centred) {
    bounds.left = (GetSystemMetrics(SM_CXSCREEN) - bounds.width) / 2;
    bounds.top = (GetSystemMetrics(SM_CYSCREEN) - bounds.height) / 2;
  }
  return bounds;
}

void DrawPicture(HDC dc, const RECT& area, HBITMAP bitmap, bool stretch) {
  if (!bitmap) {
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  HDC source = CreateCompatibleDC(dc);
  {
    ScopedSelect picture(source, bitmap);
    int width = area.right - area.left;
    int height = area.bottom - area.top;
    if (stretch) {
      SetStretchBltMode(dc, HALFTONE);
      SetBrushOrgEx(dc, 0, 0, nullptr);
      StretchBlt(dc, area.left, area.top, width, height, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    } else {
      FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
      BitBlt(dc, area.left, area.top, std::min<int>(width, info.bmWidth),
             std::min<int>(height, info.bmHeight), source, 0, 0, SRCCOPY);
    }
  }
  DeleteDC(source);
}

void DrawGlyphButton(const DRAWITEMSTRUCT& item, HICON glyph, const std::string& caption) {
  HDC dc = item.hDC;
  RECT area = item.rcItem;
  bool pushed = (item.itemState & ODS_SELECTED) != 0;
  bool disabled = (item.itemState & ODS_DISABLED) != 0;
  DrawFrameControl(dc, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));

  ScopedSelect font(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(item.hwndItem, WM_GETFONT, 0, 0)));
  SIZE text{0, 0};
  GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
  int glyph_size = glyph ? GetSystemMetrics(SM_CXSMICON) : 0;
  int gap = glyph && !caption.empty() ? kGlyphSpacing : 0;
  int content = glyph_size + gap + text.cx;
  int offset = pushed ? 1 : 0;  // a pressed button's face moves down and right
  int x = area.left + (area.right - area.left - content) / 2 + offset;
  int middle = area.top + (area.bottom - area.top) / 2 + offset;
  if (glyph) {
    DrawIconEx(dc, x, middle - glyph_size / 2, glyph, glyph_size, glyph_size, 0, nullptr, DI_NORMAL);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  TextOutA(dc, x + glyph_size + gap, middle - text.cy / 2, caption.c_str(), static_cast<int>(caption.size()));
  if (item.itemState & ODS_FOCUS) {
    RECT focus = area;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(dc, &focus);
  }
}

int MenuPictureSize() {
  return GetSystemMetrics(SM_CXSMICON);
}

int MenuPictureColumn() {
  return MenuPictureSize() + kMenuPictureGap;
}

void DrawMenuPicture(const DRAWITEMSTRUCT& item, HICON icon) {
  if (!icon) return;
  int size = MenuPictureSize();
  int top = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - size) / 2;
  DrawIconEx(item.hDC, item.rcItem.left, top, icon, size, size, 0, nullptr, DI_NORMAL);
}

}  // namespace halvex::platform::win32_pictures
