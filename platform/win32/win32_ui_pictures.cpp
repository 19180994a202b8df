#include "platform/win32/win32_ui_pictures.h"

#include <algorithm>
#include <vector>

#include "platform/ui_dpi.h"
#include "platform/win32/win32_dpi.h"
#include "platform/win32/win32_wide.h"

namespace halvex::platform::win32_pictures {
namespace {

constexpr int kGlyphSpacing = 4;  // between a button's glyph and its caption, as the class library has it

// Selects an object for the length of a scope and then restores the previous one. A null object
// selects nothing and restores nothing, which suits a control whose WM_GETFONT answer is null.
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
  return static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), WideFromUtf8(name).c_str(), IMAGE_ICON, size, size, 0));
}

HBITMAP LoadBitmapForDpi(const std::string& name, int dpi) {
  if (name.empty()) return nullptr;
  // The scales the pictures are drawn at (tray/art/art.cmake); 100 % carries the plain name.
  static constexpr int kScales[] = {100, 125, 150, 200};
  auto load = [&name](int scale) {
    std::string resource = scale == 100 ? name : name + "_" + std::to_string(scale);
    return static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), WideFromUtf8(resource).c_str(),
                                           IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  };
  const int wanted = MulDiv(dpi, 100, kBaseDpi);
  HBITMAP largest = nullptr;
  for (int scale : kScales) {
    HBITMAP bitmap = load(scale);
    if (!bitmap) continue;
    if (largest) DeleteObject(largest);
    largest = bitmap;
    if (scale >= wanted) break;
  }
  return largest;
}

HFONT CreateFormFont(const std::string& face, int height, bool bold) {
  if (face.empty()) return nullptr;
  // A negative height asks for the character height, as the class library's Font.Height does.
  return CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     WideFromUtf8(face).c_str());
}

SIZE TextExtent(HWND control, const std::string& text, int wrap_width) {
  const std::wstring wide = WideFromUtf8(text);
  SIZE size{0, 0};
  HDC dc = GetDC(control);
  if (!dc) return size;
  {
    ScopedSelect font(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    if (wrap_width > 0) {
      RECT box{0, 0, wrap_width, 0};
      DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      size = {box.right - box.left, box.bottom - box.top};
    } else {
      GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    }
  }
  ReleaseDC(control, dc);
  return size;
}

// Without a caption bar the border and button settings have no effect. The maximise box needs both
// a sizeable border and system buttons.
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

Bounds FormOuterBounds(const FormStyle& style, DWORD window_style, DWORD ex_style, const Bounds& current,
                       int dpi) {
  RECT client{0, 0, ScaleForDpi(style.client_width, dpi), ScaleForDpi(style.client_height, dpi)};
  RECT frame = win32_dpi::OuterForClient(client, window_style, ex_style, dpi);
  Bounds bounds{current.left, current.top, frame.right - frame.left, frame.bottom - frame.top};
  if (style.centred) {
    POINT corner = CentredOnPrimaryScreen(bounds);
    bounds.left = corner.x;
    bounds.top = corner.y;
  }
  return bounds;
}

POINT CentredOnPrimaryScreen(const Bounds& size) {
  return {(GetSystemMetrics(SM_CXSCREEN) - size.width) / 2,
          (GetSystemMetrics(SM_CYSCREEN) - size.height) / 2};
}

void DrawPicture(HDC dc, const RECT& area, HBITMAP bitmap, bool stretch) {
  if (!bitmap) {
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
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

void DrawGlyphButton(const DRAWITEMSTRUCT& item, HICON glyph, int glyph_size, const std::string& caption) {
  HDC dc = item.hDC;
  RECT area = item.rcItem;
  bool pushed = (item.itemState & ODS_SELECTED) != 0;
  bool disabled = (item.itemState & ODS_DISABLED) != 0;
  DrawFrameControl(dc, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));

  ScopedSelect font(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
  const std::wstring wide = WideFromUtf8(caption);
  SIZE text{0, 0};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &text);
  if (!glyph) glyph_size = 0;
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
  TextOutW(dc, x + glyph_size + gap, middle - text.cy / 2, wide.c_str(), static_cast<int>(wide.size()));
  if (item.itemState & ODS_FOCUS) {
    RECT focus = area;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(dc, &focus);
  }
}

int MenuPictureSize() {
  return GetSystemMetrics(SM_CXSMICON);
}

HBITMAP MenuBitmapFromIcon(HICON icon, int size) {
  if (!icon || size <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const size_t count = static_cast<size_t>(size) * static_cast<size_t>(size);
  // The icon drawn twice, on black and on white: where the two agree the pixel is opaque, and how far
  // they differ gives its transparency. Works alike for icons with an alpha channel and with a mask.
  auto drawn_on = [&](COLORREF background) {
    std::vector<uint32_t> pixels;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return pixels;
    if (HDC dc = CreateCompatibleDC(nullptr)) {
      {
        ScopedSelect select(dc, bitmap);
        RECT all{0, 0, size, size};
        HBRUSH brush = CreateSolidBrush(background);
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
        GdiFlush();
        const auto* first = static_cast<const uint32_t*>(bits);
        if (first) pixels.assign(first, first + count);
      }
      DeleteDC(dc);
    }
    DeleteObject(bitmap);
    return pixels;
  };
  const std::vector<uint32_t> on_black = drawn_on(RGB(0, 0, 0));
  const std::vector<uint32_t> on_white = drawn_on(RGB(255, 255, 255));
  if (on_black.size() != count || on_white.size() != count) return nullptr;
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!picture || !bits) {
    if (picture) DeleteObject(picture);
    return nullptr;
  }
  auto* out = static_cast<uint32_t*>(bits);
  for (size_t i = 0; i < count; ++i) {
    // On black a pixel is colour x alpha (premultiplied already); on white it is that plus 1 - alpha.
    int green_black = static_cast<int>((on_black[i] >> 8) & 0xFF);
    int green_white = static_cast<int>((on_white[i] >> 8) & 0xFF);
    const uint32_t alpha = static_cast<uint32_t>(std::clamp(255 - (green_white - green_black), 0, 255));
    uint32_t pixel = alpha << 24;
    for (int shift : {0, 8, 16}) pixel |= std::min((on_black[i] >> shift) & 0xFF, alpha) << shift;
    out[i] = pixel;
  }
  GdiFlush();
  return picture;
}

}  // namespace halvex::platform::win32_pictures
