/*
 * Builds the Win32 side of the forms' memo, picture, fonts and flat buttons on top of USER and GDI
 * calls. Program text goes through WideText before it reaches a font or the memo, while button
 * captions are read back from the window itself. Win32Memo and Win32Picture each create a child
 * window and keep the GDI object it shows, so both destructors destroy the window first and the
 * font or bitmap after it. The memo also keeps its lines as given, next to the text held by the
 * edit control.
 */
#include "platform/win32/win32_controls.h"

#include <cstring>

namespace halvex::platform {

std::wstring WideText(const std::string& text) {
  if (text.empty()) return {};
  UINT code_page = CP_UTF8;
  // With no output buffer the call only measures. MB_ERR_INVALID_CHARS makes a malformed sequence
  // return 0, which selects the ANSI code page below: a lone byte E9 is not UTF-8, but code page
  // 1252 reads it as é.
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0);
  if (length <= 0) {
    code_page = CP_ACP;
    length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  }
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  // Must use the code page that produced `length`, or the text may not fit the string.
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

HFONT CreateLookFont(const TextLook& look) {
  if (look.font_face.empty() && look.pixel_height == 0 && !look.bold) return nullptr;
  std::wstring face = WideText(look.font_face.empty() ? "Tahoma" : look.font_face);
  // A negative height asks for the character height in pixels, as the class library's Font.Height does.
  return CreateFontW(look.pixel_height > 0 ? -look.pixel_height : 0, 0, 0, 0, look.bold ? FW_BOLD : FW_NORMAL,
                     FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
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

Win32Memo::Win32Memo(std::string name, HWND parent, const Bounds& bounds, const MemoLook& look)
    : name_(std::move(name)) {
  window_ = CreateWindowExW(look.border ? WS_EX_CLIENTEDGE : 0, L"EDIT", L"",
                            WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, bounds.left,
                            bounds.top, bounds.width, bounds.height, parent, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  font_ = CreateLookFont(look.text);
  if (window_ && font_) SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // The log memo may hold far more than the default 32 K characters.
  if (window_) SendMessageW(window_, EM_SETLIMITTEXT, 0, 0);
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
  // The line break goes before each line except the first, so the text never ends in an empty
  // line. This tests lines_ before the new line is added.
  std::wstring text = (lines_.empty() ? L"" : L"\r\n") + WideText(line);
  lines_.push_back(line);
  int end = GetWindowTextLengthW(window_);
  // An empty selection at the end turns the replacement below into an insertion; without it,
  // selected text would be overwritten.
  SendMessageW(window_, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
  SendMessageW(window_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

Win32Picture::Win32Picture(HWND parent, const Bounds& bounds, const Picture& picture) {
  // The pixel count must match exactly, since the copy below trusts it: 2 by 3 needs 6 entries.
  // Otherwise the control stays without a bitmap.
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
    // Rows of 32-bit pixels need no padding, so one copy fills the whole bitmap.
    if (bitmap_ && bits) std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * sizeof(uint32_t));
  }
  window_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, bounds.left, bounds.top,
                            bounds.width, bounds.height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window_ && bitmap_)
    SendMessageW(window_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap_));
}

Win32Picture::~Win32Picture() {
  if (window_) DestroyWindow(window_);
  if (bitmap_) DeleteObject(bitmap_);
}

}  // namespace halvex::platform
