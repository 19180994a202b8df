#include "platform/win32/win32_ui_image.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/win32_halftone_bitmap.h"
#include "platform/win32/win32_window_object.h"

namespace halvex::platform {
namespace {

constexpr const wchar_t* kImageClass = L"HalvexImage";
constexpr const wchar_t* kScrollBoxClass = L"HalvexScrollBox";

LRESULT CALLBACK ImageWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* image = WindowObject<Win32ImageControl>(window, message, lparam);
  if (!image || message == WM_NCCREATE || message == WM_CREATE)
    return DefWindowProcW(window, message, wparam, lparam);
  return image->HandleMessage(message, wparam, lparam);
}

void RegisterControlClasses() {
  WNDCLASSEXW image{};
  image.cbSize = sizeof image;
  image.style = CS_DBLCLKS;  // double clicks arrive as WM_LBUTTONDBLCLK
  image.lpfnWndProc = ImageWindowProc;
  image.hInstance = GetModuleHandleW(nullptr);
  image.hCursor = LoadCursor(nullptr, IDC_ARROW);
  image.lpszClassName = kImageClass;
  RegisterClassExW(&image);  // fails harmlessly when registered before
  WNDCLASSEXW box{};
  box.cbSize = sizeof box;
  box.lpfnWndProc = DefWindowProcW;
  box.hInstance = GetModuleHandleW(nullptr);
  box.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  box.lpszClassName = kScrollBoxClass;
  RegisterClassExW(&box);
}

// A client rectangle starts at 0,0, so callers read right and bottom as width and height. If the
// call fails, all stay 0.
RECT ClientRect(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

}  // namespace

Win32ImageControl::Win32ImageControl(std::string name, HWND parent) : name_(std::move(name)) {
  RECT area = ClientRect(parent);
  window_ = CreateWindowExW(0, kImageClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, area.right, area.bottom, parent,
                            nullptr, GetModuleHandleW(nullptr), this);
}

Win32ImageControl::~Win32ImageControl() {
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

void Win32ImageControl::Repaint() {
  InvalidateRect(window_, nullptr, FALSE);
}

// Any thread: InvalidateRect only adds to the window's update region; the paint runs on the UI thread.
void Win32ImageControl::RepaintRows(int32_t first_row, int32_t count) {
  const int32_t height = bitmap_.height();
  if (count <= 0 || height <= 0) return;
  RECT area = ClientRect(window_);
  // The client rows that show bitmap rows [first, first + count), widened by one for the stretch's
  // rounding.
  const int64_t client = area.bottom;
  RECT band{0, static_cast<LONG>(first_row * client / height) - 1, area.right,
            static_cast<LONG>(((int64_t{first_row} + count) * client + height - 1) / height) + 1};
  InvalidateRect(window_, &band, FALSE);
}

int32_t Win32ImageControl::Width() {
  return ClientRect(window_).right;
}

int32_t Win32ImageControl::Height() {
  return ClientRect(window_).bottom;
}

void Win32ImageControl::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  RECT area = ClientRect(window_);
  const int32_t width = bitmap_.width(), height = bitmap_.height();
  if (width == 0 || height == 0) {
    FillRect(dc, &area, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    EndPaint(window_, &paint);
    return;
  }
  // Only the bitmap rows behind the update region are copied and drawn; the clip keeps the rest.
  const int64_t client = std::max<LONG>(area.bottom, 1);
  const auto first =
      static_cast<int32_t>(std::clamp<int64_t>(paint.rcPaint.top * height / client, 0, height - 1));
  const auto end = static_cast<int32_t>(std::clamp<int64_t>(
      (paint.rcPaint.bottom * int64_t{height} + client - 1) / client + 1, first + 1, height));
  const int32_t rows = end - first;
  const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  paint_rows_.resize(stride * static_cast<size_t>(rows));
  bitmap_.CopyRows(paint_rows_.data(), stride, first, rows);
  HalftoneBitmapInfo info = HalftoneBitmapHeader(width, rows);
  SetStretchBltMode(dc, COLORONCOLOR);
  // The band lands where the whole bitmap, stretched over the control, puts those rows.
  const auto top = static_cast<int>(first * client / height);
  const auto bottom = static_cast<int>(int64_t{end} * client / height);
  StretchDIBits(dc, 0, top, area.right, bottom - top, 0, 0, width, rows, paint_rows_.data(), info.info(),
                DIB_RGB_COLORS, SRCCOPY);
  EndPaint(window_, &paint);
}

void Win32ImageControl::Pressed(MouseButton button, LPARAM lparam) {
  SetCapture(window_);
  captured_ = true;
  if (auto handler = on_down_) handler(button, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
}

void Win32ImageControl::Released(MouseButton button, WPARAM wparam, LPARAM lparam) {
  if ((wparam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) {
    captured_ = false;  // before ReleaseCapture, whose WM_CAPTURECHANGED is this control's own doing
    ReleaseCapture();
  }
  if (auto handler = on_up_) handler(button, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
}

LRESULT Win32ImageControl::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers everything
    case WM_MOUSEMOVE:
      if (!pointer_inside_) {
        pointer_inside_ = true;
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
        TrackMouseEvent(&track);
        if (auto handler = on_enter_) handler();
      }
      if (auto handler = on_move_) handler(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    case WM_MOUSELEAVE:
      pointer_inside_ = false;
      if (auto handler = on_leave_) handler();
      return 0;
    case WM_LBUTTONDOWN:
      Pressed(MouseButton::kLeft, lparam);
      return 0;
    case WM_RBUTTONDOWN:
      Pressed(MouseButton::kRight, lparam);
      return 0;
    case WM_MBUTTONDOWN:
      Pressed(MouseButton::kMiddle, lparam);
      return 0;
    case WM_LBUTTONUP:
      Released(MouseButton::kLeft, wparam, lparam);
      return 0;
    case WM_RBUTTONUP:
      Released(MouseButton::kRight, wparam, lparam);
      return 0;
    case WM_MBUTTONUP:
      Released(MouseButton::kMiddle, wparam, lparam);
      return 0;
    case WM_LBUTTONDBLCLK:
      // The second press of a double click: the class library reports the double click, then the press.
      if (auto handler = on_double_click_) handler();
      Pressed(MouseButton::kLeft, lparam);
      return 0;
    case WM_RBUTTONDBLCLK:
      // The class asks for double clicks, so a quick second right or middle press comes as these; left
      // to the default, the press was lost and only its release arrived.
      Pressed(MouseButton::kRight, lparam);
      return 0;
    case WM_MBUTTONDBLCLK:
      Pressed(MouseButton::kMiddle, lparam);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture while a button was held: its release will never come here.
      if (captured_ && reinterpret_cast<HWND>(lparam) != window_) {
        captured_ = false;
        if (auto handler = on_capture_lost_) handler();
      }
      return 0;
    default:
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

Win32ScrollBox::Win32ScrollBox(std::string name, HWND form) : name_(std::move(name)), form_(form) {
  RegisterControlClasses();
  RECT area = ClientRect(form_);
  window_ = CreateWindowExW(0, kScrollBoxClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                            area.right, area.bottom, form_, nullptr, GetModuleHandleW(nullptr), nullptr);
}

Win32ScrollBox::~Win32ScrollBox() {
  // The image goes first: destroying the box's window would also destroy its child window and
  // leave the image with a dead handle.
  image_.reset();
  if (window_) DestroyWindow(window_);
}

// The box holds one image. A second call destroys the earlier one, and references to it become
// invalid.
Image& Win32ScrollBox::AddImage(const std::string& name) {
  image_ = std::make_unique<Win32ImageControl>(name, window_);
  return *image_;
}

// Nothing in this class watches the form's size, so this has to be called after each change. Box
// and image both start at 0,0 and share one size.
void Win32ScrollBox::Fit() {
  RECT area = ClientRect(form_);
  MoveWindow(window_, 0, 0, area.right, area.bottom, TRUE);
  if (image_) MoveWindow(image_->window(), 0, 0, area.right, area.bottom, TRUE);
}

}  // namespace halvex::platform
