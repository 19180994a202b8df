#include "platform/win32/win32_ui_form.h"

// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include "platform/win32/win32_dpi.h"
#include "platform/win32/win32_ui_pictures.h"
#include "platform/win32/win32_ui_shell.h"
#include "platform/win32/win32_wide.h"
#include "platform/win32/win32_window_object.h"

namespace halvex::platform {
namespace {

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* form = WindowObject<Win32Form>(window, message, lparam);
  // Messages during creation reach the default: the form's handler is not set before it exists.
  if (!form || message == WM_NCCREATE || message == WM_CREATE)
    return DefWindowProcW(window, message, wparam, lparam);
  return form->HandleMessage(window, message, wparam, lparam);
}

}  // namespace

void RegisterFormClass() {
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.lpfnWndProc = FormWindowProc;
  form.hInstance = GetModuleHandleW(nullptr);
  form.hCursor = LoadCursor(nullptr, IDC_ARROW);
  form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form.lpszClassName = kFormClass;
  // The program's icon (resource HALVEX) on every form's caption bar; the system's default without it.
  form.hIcon = LoadIconW(form.hInstance, L"HALVEX");
  form.hIconSm =
      static_cast<HICON>(LoadImageW(form.hInstance, L"HALVEX", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                    GetSystemMetrics(SM_CYSMICON), 0));
  RegisterClassExW(&form);  // fails harmlessly when another Ui of this process registered it
}

Win32Form::Win32Form(Win32Ui& ui, std::string name, const std::string& caption, const Bounds& bounds,
                     HWND owner)
    : ui_(ui), name_(std::move(name)) {
  window_ = CreateWindowExW(0, kFormClass, WideFromUtf8(caption).c_str(),
                            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, bounds.left, bounds.top,
                            bounds.width, bounds.height, owner, nullptr, GetModuleHandleW(nullptr), this);
  dpi_ = win32_dpi::WindowDpi(window_);
}

Win32Form::~Win32Form() {
  memos_.clear();  // their windows go before the form's
  pictures_.clear();
  if (background_) DeleteObject(background_);
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  for (const Win32Image& image : images_) {
    if (image.bitmap) DeleteObject(image.bitmap);
  }
  if (font_) DeleteObject(font_);
}

void Win32Form::Show() {
  // Placed anew at each showing: the screen or its DPI may have changed since.
  if (centred_ && !IsWindowVisible(window_)) {
    POINT corner = win32_pictures::CentredOnPrimaryScreen(GetBounds());
    SetWindowPos(window_, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(window_, no_activate_ ? SW_SHOWNOACTIVATE : SW_SHOW);
}

void Win32Form::Close() {
  auto on_close = on_close_;  // the handler may replace itself
  close_.Run(on_close, [this] { Hide(); });
}

Label& Win32Form::AddLabel(const std::string& name, const Bounds& bounds, const std::string& text) {
  const Bounds b = ScaleForDpi(bounds, dpi_);
  HWND control =
      CreateWindowExW(0, L"STATIC", WideFromUtf8(text).c_str(), WS_CHILD | WS_VISIBLE, b.left, b.top, b.width,
                      b.height, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
  UseFormFont(control);
  labels_.push_back(std::make_unique<Win32Label>(name, control, bounds, dpi_));
  labels_.back()->FitText();
  return *labels_.back();
}

Button& Win32Form::AddButton(const std::string& name, const Bounds& bounds, const std::string& caption) {
  int id = kFirstButtonId + static_cast<int>(buttons_.size());
  const Bounds b = ScaleForDpi(bounds, dpi_);
  HWND control = CreateWindowExW(0, L"BUTTON", WideFromUtf8(caption).c_str(),
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, b.left, b.top, b.width,
                                 b.height, window_, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  UseFormFont(control);
  buttons_.push_back(std::make_unique<Win32Button>(name, control, bounds, dpi_));
  return *buttons_.back();
}

void Win32Form::AddImage(const std::string&, const Bounds& bounds, const std::string& picture, bool stretch) {
  const Bounds b = ScaleForDpi(bounds, dpi_);
  HWND control = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, b.left, b.top,
                                 b.width, b.height, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
  images_.push_back({control, win32_pictures::LoadBitmapForDpi(picture, dpi_), stretch, bounds, picture});
}

void Win32Form::SetStyle(const FormStyle& style) {
  DWORD window_style = win32_pictures::FormWindowStyle(style);
  DWORD ex_style =
      win32_pictures::FormExStyle(style, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
  SetWindowLongPtrW(window_, GWL_STYLE, static_cast<LONG_PTR>(window_style));
  SetWindowLongPtrW(window_, GWL_EXSTYLE, static_cast<LONG_PTR>(ex_style));
  if (style.alpha < 255) SetLayeredWindowAttributes(window_, 0, style.alpha, LWA_ALPHA);
  cursor_ = style.cursor == FormCursor::kSizeDiagonal ? LoadCursor(nullptr, IDC_SIZENWSE) : nullptr;
  style_ = style;
  UseStyleFont();
  centred_ = style.centred;
  no_activate_ = style.no_activate;
  Bounds bounds = win32_pictures::FormOuterBounds(style, window_style, ex_style, GetBounds(), dpi_);
  SetWindowPos(window_, style.topmost ? HWND_TOPMOST : HWND_NOTOPMOST, bounds.left, bounds.top, bounds.width,
               bounds.height, SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Win32Form::SetClientPixels(int32_t width, int32_t height) {
  RECT rect = win32_dpi::OuterForClient({0, 0, width, height},
                                        static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)),
                                        static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)), dpi_);
  SetWindowPos(window_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::SetColour(uint32_t colour) {
  if (background_) DeleteObject(background_);
  colour_ = colour;
  background_ = colour == kDefaultColour ? nullptr : CreateSolidBrush(colour);
  InvalidateRect(window_, nullptr, TRUE);
}

void Win32Form::SetSizeable(bool sizeable) {
  LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
  style = sizeable ? style | WS_THICKFRAME | WS_MAXIMIZEBOX : style & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  SetWindowLongPtrW(window_, GWL_STYLE, style);
  SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

Bounds Win32Form::ClientBounds() {
  RECT rect{};
  GetClientRect(window_, &rect);
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  return {origin.x, origin.y, rect.right, rect.bottom};
}

void Win32Form::SetOnFilesDropped(FilesDroppedHandler on_files_dropped) {
  DragAcceptFiles(window_, on_files_dropped ? TRUE : FALSE);
  if (on_files_dropped)
    win32_shell::AllowFromLowerIntegrity(window_, {WM_DROPFILES, WM_COPYDATA, win32_shell::kCopyGlobalData});
  on_files_dropped_ = std::move(on_files_dropped);
}

LRESULT Win32Form::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (LRESULT result = 0; HandleLook(message, wparam, lparam, &result)) return result;
  if (message == WM_DRAWITEM && DrawControl(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam))) return TRUE;
  if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
    size_t index = static_cast<size_t>(LOWORD(wparam)) - kFirstButtonId;
    if (LOWORD(wparam) >= kFirstButtonId && index < buttons_.size()) {
      buttons_[index]->Click();
      return 0;
    }
  }
  if (message == WM_DROPFILES) {
    std::vector<std::string> paths = TakeDroppedPaths(reinterpret_cast<HDROP>(wparam));
    auto on_drop = on_files_dropped_;
    if (on_drop) on_drop(paths);
    return 0;
  }
  if (message == WM_SIZE && wparam != SIZE_MINIMIZED) {
    if (scroll_box_) scroll_box_->Fit();
    if (auto on_resize = on_resize_) on_resize();
  } else if (message == WM_SHOWWINDOW && wparam) {
    if (auto on_show = on_show_) on_show();
  } else if (message == WM_MOUSEWHEEL) {
    // One event per notch; a fine-grained wheel's smaller steps add up to notches.
    wheel_delta_ += GET_WHEEL_DELTA_WPARAM(wparam);
    for (; wheel_delta_ >= WHEEL_DELTA; wheel_delta_ -= WHEEL_DELTA)
      if (auto on_wheel = on_wheel_) on_wheel(true);
    for (; wheel_delta_ <= -WHEEL_DELTA; wheel_delta_ += WHEEL_DELTA)
      if (auto on_wheel = on_wheel_) on_wheel(false);
    return 0;
  }
  auto handler = handler_;  // a handler may replace itself
  intptr_t result = 0;
  if (handler && handler(WindowMessage{message, wparam, lparam}, &result)) return result;
  if (message == WM_CLOSE) {
    Close();
    return 0;
  }
  if (message == window_message::kDpiChanged) {
    DpiChanged(LOWORD(wparam), reinterpret_cast<const RECT*>(lparam));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Win32Form::UseStyleFont() {
  HFONT font = win32_pictures::CreateFormFont(style_.font_name, ScaleForDpi(style_.font_height, dpi_),
                                              style_.font_bold);
  if (!font) return;
  if (font_) DeleteObject(font_);
  font_ = font;
  for (auto& label : labels_) UseFormFont(label->Window());
  for (auto& button : buttons_) UseFormFont(button->window());
  for (auto& label : labels_) label->FitText();
}

void Win32Form::DpiChanged(int dpi, const RECT* suggested) {
  if (dpi <= 0) return;
  dpi_ = dpi;
  for (auto& label : labels_) label->ApplyDpi(dpi_);
  UseStyleFont();
  for (auto& label : labels_) label->FitText();
  for (auto& button : buttons_) button->ApplyDpi(dpi_);
  for (Win32Image& image : images_) {
    const Bounds b = ScaleForDpi(image.bounds, dpi_);
    SetWindowPos(image.window, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (image.bitmap) DeleteObject(image.bitmap);
    image.bitmap = win32_pictures::LoadBitmapForDpi(image.picture, dpi_);
  }
  for (auto& memo : memos_) memo->ApplyDpi(dpi_);
  for (auto& picture : pictures_) picture->ApplyDpi(dpi_);
  for (const auto& [control, bounds] : placed_) {
    const Bounds b = ScaleForDpi(bounds, dpi_);
    SetWindowPos(control, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (suggested) {
    SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(window_, nullptr, TRUE);
}

std::vector<HWND> Win32Form::Children() const {
  std::vector<HWND> children;
  for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

bool Win32Form::DrawControl(const DRAWITEMSTRUCT& item) {
  for (const Win32Image& image : images_) {
    if (image.window == item.hwndItem) {
      win32_pictures::DrawPicture(item.hDC, item.rcItem, image.bitmap, image.stretch);
      return true;
    }
  }
  for (auto& button : buttons_) {
    if (button->window() == item.hwndItem) {
      button->Draw(item);
      return true;
    }
  }
  return false;
}

bool Win32Form::HandleLook(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (message == WM_ERASEBKGND && background_) {
    RECT client{};
    GetClientRect(window_, &client);
    FillRect(reinterpret_cast<HDC>(wparam), &client, background_);
    *result = 1;
    return true;
  }
  if (message == WM_CTLCOLORSTATIC && background_) {  // labels and read-only memos
    SetBkColor(reinterpret_cast<HDC>(wparam), colour_);
    *result = reinterpret_cast<LRESULT>(background_);
    return true;
  }
  if (message == WM_DRAWITEM) {
    const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
    if (Win32Button* button = FlatButton(item.hwndItem)) {
      DrawFlatButton(item, button->look(), background_ ? colour_ : GetSysColor(COLOR_BTNFACE));
      *result = TRUE;
      return true;
    }
  }
  if (message == WM_SETCURSOR && cursor_ && LOWORD(lparam) == HTCLIENT) {
    SetCursor(cursor_);
    *result = TRUE;
    return true;
  }
  if (message == WM_SETCURSOR && FlatButton(reinterpret_cast<HWND>(wparam))) {
    SetCursor(LoadCursor(nullptr, IDC_HAND));
    *result = TRUE;
    return true;
  }
  return false;
}

Win32Button* Win32Form::FlatButton(HWND control) const {
  for (const auto& button : buttons_) {
    if (button->window() == control && button->flat()) return button.get();
  }
  return nullptr;
}

}  // namespace halvex::platform
