/*
 * Shows a bitmap in a child window and turns that window's mouse messages into handler calls. The
 * scroll box registers both window classes, so it has to exist before an image control is created;
 * AddImage then places the image inside it. Messages reach the control through a pointer in the
 * window's user data, set during creation and cleared before destruction. A repaint request only
 * marks the window, and the next WM_PAINT copies the bitmap and stretches it over the client area.
 */
#include "platform/win32/win32_ui_image.h"

#include <windowsx.h>

#include <cstring>

#include "platform/halftone_palette.h"

namespace halvex::platform {
namespace {

constexpr const char* kImageClass = "HalvexImage";
constexpr const char* kScrollBoxClass = "HalvexScrollBox";

// Stores the object passed to CreateWindowExA in the window's user data, where later messages find
// it. An empty slot sends the message to DefWindowProcA. WM_NCCREATE must go there too, since
// creation stops unless it returns TRUE.
LRESULT CALLBACK ImageWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* image = reinterpret_cast<Win32ImageControl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!image || message == WM_NCCREATE || message == WM_CREATE)
    return DefWindowProcA(window, message, wparam, lparam);
  return image->HandleMessage(message, wparam, lparam);
}

void RegisterControlClasses() {
  WNDCLASSEXA image{};
  image.cbSize = sizeof image;
  image.style = CS_DBLCLKS;  // double clicks arrive as WM_LBUTTONDBLCLK
  image.lpfnWndProc = ImageWindowProc;
  image.hInstance = GetModuleHandleA(nullptr);
  image.hCursor = LoadCursor(nullptr, IDC_ARROW);
  image.lpszClassName = kImageClass;
  RegisterClassExA(&image);  // fails harmlessly when registered before
  WNDCLASSEXA box{};
  box.cbSize = sizeof box;
  box.lpfnWndProc = DefWindowProcA;
  box.hInstance = GetModuleHandleA(nullptr);
  // A class background may be a system colour index plus 1 in place of a brush handle; nothing has
  // to be freed.
  box.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  box.lpszClassName = kScrollBoxClass;
  RegisterClassExA(&box);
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
  window_ = CreateWindowExA(0, kImageClass, "", WS_CHILD | WS_VISIBLE, 0, 0, area.right, area.bottom, parent,
                            nullptr, GetModuleHandleA(nullptr), this);
}

Win32ImageControl::~Win32ImageControl() {
  if (window_) {
    // Cleared first, because DestroyWindow sends messages at once and they must not reach an
    // object that is being destroyed.
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

void Win32ImageControl::Repaint() {
  InvalidateRect(window_, nullptr, FALSE);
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
  // Nothing to stretch yet. The area still needs filling, since WM_ERASEBKGND leaves the
  // background alone, and EndPaint must match BeginPaint on this path too.
  if (width == 0 || height == 0) {
    FillRect(dc, &area, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    EndPaint(window_, &paint);
    return;
  }
  // DIB rows end on 4 byte boundaries: a width of 5 gives a stride of 8, a width of 8 stays 8. A 5
  // x 3 bitmap therefore takes 24 bytes.
  const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  paint_rows_.resize(stride * static_cast<size_t>(height));
  bitmap_.CopyRows(paint_rows_.data(), stride);
  // BITMAPINFO declares room for one colour only, so this structure puts the full colour table
  // straight after the header.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[kPaletteSize];
  } info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = width;
  // A negative height marks the rows as running top to bottom; a positive one would show the
  // picture upside down.
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = kPaletteSize;
  const auto& palette = HalftonePalette();
  for (size_t i = 0; i < kPaletteSize; ++i)
    info.colours[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
  // COLORONCOLOR drops or repeats pixels without blending them, which is quick and adds no new
  // colours.
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, 0, 0, area.right, area.bottom, 0, 0, width, height, paint_rows_.data(),
                reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
  EndPaint(window_, &paint);
}

// With the mouse captured, drags and releases outside the window still arrive here. The
// coordinates can then be negative, which the signed macros keep: a low word of 0xFFFB is read as
// -5.
void Win32ImageControl::Pressed(MouseButton button, LPARAM lparam) {
  SetCapture(window_);
  // Calls a copy, so a handler that replaces itself through SetOnMouseDown does not destroy the
  // function while it runs. The other events do the same.
  if (auto handler = on_down_) handler(button, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
}

void Win32ImageControl::Released(MouseButton button, WPARAM wparam, LPARAM lparam) {
  // `wparam` names the buttons still down after this release. If left goes up while right is held,
  // the capture stays; it ends when right goes up as well.
  if ((wparam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) ReleaseCapture();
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
        // TrackMouseEvent reports one leave and then stops, so it is armed again at each entry.
        // The flag keeps it to the first move after entering.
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
      // A double click thus gives press, release, double click, press, release. The control must
      // still exist after the double click handler, because this press uses it.
      Pressed(MouseButton::kLeft, lparam);
      return 0;
    default:
      return DefWindowProcA(window_, message, wparam, lparam);
  }
}

Win32ScrollBox::Win32ScrollBox(std::string name, HWND form) : name_(std::move(name)), form_(form) {
  RegisterControlClasses();
  RECT area = ClientRect(form_);
  // WS_CLIPCHILDREN keeps the box's background from being painted over the image.
  window_ = CreateWindowExA(0, kScrollBoxClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, area.right,
                            area.bottom, form_, nullptr, GetModuleHandleA(nullptr), nullptr);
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
