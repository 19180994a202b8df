#include "platform/win32/win32_controls.h"

#include <cstring>

#include "platform/ui_dpi.h"
#include "platform/win32/win32_wide.h"

namespace halvex::platform {

HFONT CreateMessageFont(int dpi) {
  using MetricsForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto metrics_for_dpi = [] {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<MetricsForDpiFn>(
                        reinterpret_cast<void*>(GetProcAddress(user32, "SystemParametersInfoForDpi")))
                  : nullptr;
  }();
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (metrics_for_dpi &&
      metrics_for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi))) {
    return CreateFontIndirectW(&metrics.lfMessageFont);
  }
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
  // The system's DPI in its answer: scaled to the window's.
  HDC screen = GetDC(nullptr);
  int system_dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kBaseDpi;
  if (screen) ReleaseDC(nullptr, screen);
  metrics.lfMessageFont.lfHeight =
      MulDiv(metrics.lfMessageFont.lfHeight, dpi, system_dpi > 0 ? system_dpi : kBaseDpi);
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

HFONT CreateLookFont(const TextLook& look, int dpi) {
  if (look.font_face.empty() && look.pixel_height == 0 && !look.bold) return CreateMessageFont(dpi);
  std::wstring face = WideFromUtf8(look.font_face.empty() ? "Tahoma" : look.font_face);
  // A negative height asks for the character height in pixels, as the class library's Font.Height does.
  int height = look.pixel_height > 0 ? -ScaleForDpi(look.pixel_height, dpi) : 0;
  return CreateFontW(height, 0, 0, 0, look.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     face.c_str());
}

void DrawFlatButton(const DRAWITEMSTRUCT& item, const TextLook& look, COLORREF face_colour) {
  HDC dc = item.hDC;
  RECT rect = item.rcItem;
  HBRUSH face = CreateSolidBrush(face_colour);
  FillRect(dc, &rect, face);
  DeleteObject(face);
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  HBRUSH frame = CreateSolidBrush(GetSysColor(pressed ? COLOR_3DDKSHADOW : COLOR_3DSHADOW));
  FrameRect(dc, &rect, frame);
  DeleteObject(frame);
  wchar_t caption[512] = {};
  GetWindowTextW(item.hwndItem, caption, 512);
  // Moves only the caption, by one pixel right and down, because face and frame are already
  // painted.
  if (pressed) OffsetRect(&rect, 1, 1);
  SetBkMode(dc, TRANSPARENT);
  COLORREF text = look.colour == kDefaultColour ? GetSysColor(COLOR_BTNTEXT) : look.colour;
  SetTextColor(dc, disabled ? GetSysColor(COLOR_GRAYTEXT) : text);
  DrawTextW(dc, caption, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

Win32Memo::Win32Memo(std::string name, HWND parent, const Bounds& bounds, const MemoLook& look, int dpi)
    : name_(std::move(name)), bounds_(bounds), look_(look.text) {
  const Bounds b = ScaleForDpi(bounds, dpi);
  window_ = CreateWindowExW(look.border ? WS_EX_CLIENTEDGE : 0, L"EDIT", L"",
                            WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, b.left,
                            b.top, b.width, b.height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  font_ = CreateLookFont(look_, dpi);
  if (window_ && font_) SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // The log memo may hold far more than the default 32 K characters.
  if (window_) SendMessageW(window_, EM_SETLIMITTEXT, 0, 0);
}

void Win32Memo::ApplyDpi(int dpi) {
  const Bounds b = ScaleForDpi(bounds_, dpi);
  SetWindowPos(window_, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
  HFONT font = CreateLookFont(look_, dpi);
  if (!font) return;
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (font_) DeleteObject(font_);
  font_ = font;
}

Win32Memo::~Win32Memo() {
  // The control draws with font_ without owning it, so the font has to outlive the window.
  if (window_) DestroyWindow(window_);
  if (font_) DeleteObject(font_);
}

void Win32Memo::Clear() {
  lines_.clear();
  SetWindowTextW(window_, L"");
}

void Win32Memo::AppendLine(const std::string& line) {
  std::wstring text = (lines_.empty() ? L"" : L"\r\n") + WideFromUtf8(line);
  lines_.push_back(line);
  int end = GetWindowTextLengthW(window_);
  SendMessageW(window_, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
  SendMessageW(window_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

Win32Picture::Win32Picture(HWND parent, const Bounds& bounds, std::function<Picture(int32_t)> draw, int dpi)
    : bounds_(bounds), draw_(std::move(draw)) {
  const Bounds b = ScaleForDpi(bounds, dpi);
  window_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, b.left, b.top, b.width,
                            b.height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  ApplyDpi(dpi);
}

void Win32Picture::ApplyDpi(int dpi) {
  const Picture picture = draw_ ? draw_(dpi) : Picture{};
  HBITMAP old = bitmap_;
  bitmap_ = nullptr;
  if (picture.width > 0 && picture.height > 0 &&
      picture.pixels.size() == static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;  // top-down rows, as the picture holds them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap_ && bits) std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * sizeof(uint32_t));
  }
  const Bounds b = ScaleForDpi(bounds_, dpi);
  SetWindowPos(window_, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (window_) {
    // With common controls 6 the control may keep a copy of a 32-bit bitmap: the one it gives back
    // is then its own, to be deleted as well.
    auto previous = reinterpret_cast<HBITMAP>(
        SendMessageW(window_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap_)));
    if (previous && previous != old) DeleteObject(previous);
  }
  if (old) DeleteObject(old);
}

Win32Picture::~Win32Picture() {
  if (window_) DestroyWindow(window_);
  if (bitmap_) DeleteObject(bitmap_);
}

}  // namespace halvex::platform
