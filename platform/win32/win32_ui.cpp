#include "platform/win32/win32_ui.h"

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <algorithm>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/ui_dpi.h"
#include "platform/ui_menu_item.h"
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_dpi.h"
#include "platform/win32/win32_monitors.h"
#include "platform/win32/win32_ui_controls.h"
#include "platform/win32/win32_ui_image.h"
#include "platform/win32/win32_ui_pictures.h"
#include "platform/win32/win32_ui_shell.h"
#include "platform/win32/win32_wide.h"

namespace halvex::platform {
namespace {

constexpr UINT kRunTasksMessage = WM_APP + 1;
constexpr UINT kQuitMessage = WM_APP + 2;
constexpr UINT kTrayMessage = WM_APP + 3;
constexpr const wchar_t* kFormClass = L"HalvexForm";
constexpr const wchar_t* kHiddenClass = L"HalvexHidden";
constexpr int kFirstButtonId = 1000;

HWND AsWindow(uintptr_t handle) {
  return reinterpret_cast<HWND>(handle);
}

std::string WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(std::max(GetWindowTextLengthW(window), 0)) + 1, L'\0');
  const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(length, 0)));
  return Utf8FromWide(text);
}

LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (auto* ui = reinterpret_cast<Win32Ui*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
    bool handled = false;
    LRESULT result = ui->HandleHiddenMessage(message, wparam, lparam, &handled);
    if (handled) return result;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

void RegisterClasses() {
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
  WNDCLASSEXW hidden{};
  hidden.cbSize = sizeof hidden;
  hidden.lpfnWndProc = HiddenWindowProc;
  hidden.hInstance = GetModuleHandleW(nullptr);
  hidden.lpszClassName = kHiddenClass;
  RegisterClassExW(&hidden);
}

// A plain 16 x 16 icon per tray state, for a program without an image list.
HICON MakeStateIcon(int index) {
  static constexpr COLORREF kColours[] = {RGB(128, 128, 128), RGB(0, 160, 0),   RGB(0, 90, 220),
                                          RGB(230, 200, 0),   RGB(240, 130, 0), RGB(150, 0, 170),
                                          RGB(210, 0, 0)};
  COLORREF colour = kColours[static_cast<unsigned>(index) % (sizeof kColours / sizeof kColours[0])];
  HDC screen = GetDC(nullptr);
  HBITMAP colour_bitmap = CreateCompatibleBitmap(screen, 16, 16);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, colour_bitmap);
  RECT all{0, 0, 16, 16};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  SelectObject(dc, mask);
  PatBlt(dc, 0, 0, 16, 16, BLACKNESS);  // an all-black mask: every pixel opaque
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour_bitmap;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(colour_bitmap);
  DeleteObject(mask);
  return icon;
}

}  // namespace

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

struct Win32Image {
  HWND window = nullptr;
  HBITMAP bitmap = nullptr;  // drawn for the form's DPI
  bool stretch = false;
  Bounds bounds;  // 96-DPI units
  std::string picture;
};

class Win32Form : public Form {
 public:
  // `owner`: the main form, for every later form (an owned window has no taskbar button).
  Win32Form(Win32Ui& ui, std::string name, const std::string& caption, const Bounds& bounds, HWND owner)
      : ui_(ui), name_(std::move(name)) {
    window_ =
        CreateWindowExW(0, kFormClass, WideFromUtf8(caption).c_str(),
                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, bounds.left, bounds.top,
                        bounds.width, bounds.height, owner, nullptr, GetModuleHandleW(nullptr), this);
    dpi_ = win32_dpi::WindowDpi(window_);
  }
  ~Win32Form() override {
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

  const std::string& Name() const override { return name_; }
  WindowHandle Handle() override { return reinterpret_cast<WindowHandle>(window_); }
  void SetMessageHandler(MessageHandler handler) override { handler_ = std::move(handler); }
  void SetOnClose(std::function<void()> on_close) override { on_close_ = std::move(on_close); }
  void Show() override {
    // Placed anew at each showing: the screen or its DPI may have changed since.
    if (centred_ && !IsWindowVisible(window_)) {
      POINT corner = win32_pictures::CentredOnPrimaryScreen(GetBounds());
      SetWindowPos(window_, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(window_, no_activate_ ? SW_SHOWNOACTIVATE : SW_SHOW);
  }
  void Hide() override { ShowWindow(window_, SW_HIDE); }
  void ShowModal() override {
    Show();
    while (IsWindowVisible(window_) && ui_.HandleOneMessage()) {
    }
  }
  void Close() override {
    if (closing_) return;
    closing_ = true;
    struct Reopen {
      bool& closing;
      ~Reopen() { closing = false; }
    } reopen{closing_};
    auto on_close = on_close_;
    if (on_close) on_close();
    Hide();
  }
  bool Visible() override { return IsWindowVisible(window_) != FALSE; }
  void SetCaption(const std::string& caption) override {
    SetWindowTextW(window_, WideFromUtf8(caption).c_str());
  }
  std::string Caption() override { return WindowText(window_); }
  void SetBounds(const Bounds& bounds) override {
    SetWindowPos(window_, nullptr, bounds.left, bounds.top, bounds.width, bounds.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Bounds GetBounds() override {
    RECT rect{};
    GetWindowRect(window_, &rect);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  }
  Label& AddLabel(const std::string& name, const Bounds& bounds, const std::string& text) override {
    const Bounds b = ScaleForDpi(bounds, dpi_);
    HWND control =
        CreateWindowExW(0, L"STATIC", WideFromUtf8(text).c_str(), WS_CHILD | WS_VISIBLE, b.left, b.top,
                        b.width, b.height, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
    UseFormFont(control);
    labels_.push_back(std::make_unique<Win32Label>(name, control, bounds, dpi_));
    labels_.back()->FitText();
    return *labels_.back();
  }
  Button& AddButton(const std::string& name, const Bounds& bounds, const std::string& caption) override {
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
  void AddImage(const std::string&, const Bounds& bounds, const std::string& picture, bool stretch) override {
    const Bounds b = ScaleForDpi(bounds, dpi_);
    HWND control = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, b.left, b.top,
                                   b.width, b.height, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
    images_.push_back({control, win32_pictures::LoadBitmapForDpi(picture, dpi_), stretch, bounds, picture});
  }
  void SetStyle(const FormStyle& style) override {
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
    SetWindowPos(window_, style.topmost ? HWND_TOPMOST : HWND_NOTOPMOST, bounds.left, bounds.top,
                 bounds.width, bounds.height, SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }

  Memo& AddMemo(const std::string& name, const Bounds& bounds, const MemoLook& look) override {
    memos_.push_back(std::make_unique<Win32Memo>(name, window_, bounds, look, dpi_));
    return *memos_.back();
  }
  void AddPicture(const std::string&, const Bounds& bounds, std::function<Picture(int32_t)> draw) override {
    pictures_.push_back(std::make_unique<Win32Picture>(window_, bounds, std::move(draw), dpi_));
  }
  void SetClientSize(int32_t width, int32_t height) override {
    SetClientPixels(ScaleForDpi(width, dpi_), ScaleForDpi(height, dpi_));
  }
  void SetClientPixels(int32_t width, int32_t height) override {
    RECT rect = win32_dpi::OuterForClient({0, 0, width, height},
                                          static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)),
                                          static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)), dpi_);
    SetWindowPos(window_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  int32_t Dpi() override { return dpi_; }
  void SetCentred(bool centred) override { centred_ = centred; }
  void SetColour(uint32_t colour) override {
    if (background_) DeleteObject(background_);
    colour_ = colour;
    background_ = colour == kDefaultColour ? nullptr : CreateSolidBrush(colour);
    InvalidateRect(window_, nullptr, TRUE);
  }
  ScrollBox& AddScrollBox(const std::string& name) override {
    scroll_box_ = std::make_unique<Win32ScrollBox>(name, window_);
    return *scroll_box_;
  }
  void SetSizeable(bool sizeable) override {
    LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    style = sizeable ? style | WS_THICKFRAME | WS_MAXIMIZEBOX : style & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    SetWindowLongPtrW(window_, GWL_STYLE, style);
    SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  Bounds ClientBounds() override {
    RECT rect{};
    GetClientRect(window_, &rect);
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    return {origin.x, origin.y, rect.right, rect.bottom};
  }
  void SetOnShow(std::function<void()> on_show) override { on_show_ = std::move(on_show); }
  void SetOnResize(std::function<void()> on_resize) override { on_resize_ = std::move(on_resize); }
  void SetOnMouseWheel(std::function<void(bool)> on_wheel) override { on_wheel_ = std::move(on_wheel); }
  Gauge& AddGauge(const std::string& name, const Bounds& bounds) override {
    return KeepPlaced(bounds, [&] { return CreateWin32Gauge(window_, name, ScaleForDpi(bounds, dpi_)); });
  }
  Animation& AddFileCopyAnimation(const std::string& name, const Bounds& bounds) override {
    return KeepPlaced(bounds,
                      [&] { return CreateWin32FileCopyAnimation(window_, name, ScaleForDpi(bounds, dpi_)); });
  }
  ListView& AddReportList(const std::string& name, const Bounds& bounds,
                          const std::vector<std::string>& columns) override {
    return KeepPlaced(
        bounds, [&] { return CreateWin32ReportList(window_, name, ScaleForDpi(bounds, dpi_), columns); });
  }
  void SetOnFilesDropped(FilesDroppedHandler on_files_dropped) override {
    DragAcceptFiles(window_, on_files_dropped ? TRUE : FALSE);
    if (on_files_dropped)
      win32_shell::AllowFromLowerIntegrity(window_,
                                           {WM_DROPFILES, WM_COPYDATA, win32_shell::kCopyGlobalData});
    on_files_dropped_ = std::move(on_files_dropped);
  }
  void SetCloseButtonOnly() override { SetWin32CloseButtonOnly(window_); }

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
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

 private:
  void UseFormFont(HWND control) {
    if (font_) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  }
  // The style's font at the form's DPI, for the labels and buttons, which then fit their text again.
  void UseStyleFont() {
    HFONT font = win32_pictures::CreateFormFont(style_.font_name, ScaleForDpi(style_.font_height, dpi_),
                                                style_.font_bold);
    if (!font) return;
    if (font_) DeleteObject(font_);
    font_ = font;
    for (auto& label : labels_) UseFormFont(label->Window());
    for (auto& button : buttons_) UseFormFont(button->window());
    for (auto& label : labels_) label->FitText();
  }
  // WM_DPICHANGED: every control placed, lettered and pictured for the new DPI, then the window takes
  // the rectangle the system suggests (whose WM_SIZE runs the resize handler).
  void DpiChanged(int dpi, const RECT* suggested) {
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
  // The direct children of the form.
  std::vector<HWND> Children() const {
    std::vector<HWND> children;
    for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      children.push_back(child);
    return children;
  }
  // Keeps a control made by `make` and the child window it made, to place it again at another DPI.
  template <typename Make>
  typename std::invoke_result_t<Make>::element_type& KeepPlaced(const Bounds& bounds, Make make) {
    std::vector<HWND> before = Children();
    auto& control = Keep(make());
    for (HWND child : Children()) {
      if (std::find(before.begin(), before.end(), child) == before.end()) placed_.emplace_back(child, bounds);
    }
    return control;
  }
  // The owner-drawn children: images and buttons with a glyph.
  bool DrawControl(const DRAWITEMSTRUCT& item) {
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

  Win32Ui& ui_;
  const std::string name_;
  HWND window_ = nullptr;
  int dpi_ = kBaseDpi;
  FormStyle style_;
  HFONT font_ = nullptr;
  bool centred_ = false;
  bool no_activate_ = false;
  std::vector<std::pair<HWND, Bounds>> placed_;  // gauges, animations and lists, in 96-DPI units
  MessageHandler handler_;
  std::function<void()> on_close_;
  bool closing_ = false;  // UI thread only
  // The painting and pointer of a form with its own colour and flat buttons.
  bool HandleLook(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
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
  Win32Button* FlatButton(HWND control) const {
    for (const auto& button : buttons_) {
      if (button->window() == control && button->flat()) return button.get();
    }
    return nullptr;
  }

  std::vector<std::unique_ptr<Win32Label>> labels_;
  std::vector<std::unique_ptr<Win32Button>> buttons_;
  std::vector<Win32Image> images_;
  std::vector<std::unique_ptr<Win32Memo>> memos_;
  std::vector<std::unique_ptr<Win32Picture>> pictures_;
  uint32_t colour_ = kDefaultColour;
  HBRUSH background_ = nullptr;
  std::unique_ptr<Win32ScrollBox> scroll_box_;
  std::function<void()> on_show_;
  std::function<void()> on_resize_;
  std::function<void(bool)> on_wheel_;
  int wheel_delta_ = 0;
  HCURSOR cursor_ = nullptr;  // over the client area; none keeps the class's arrow
  // Memos, gauges, animations and lists: kept for the form's life.
  std::vector<std::shared_ptr<void>> controls_;
  FilesDroppedHandler on_files_dropped_;

  template <typename Control>
  Control& Keep(std::unique_ptr<Control> control) {
    Control& kept = *control;
    controls_.push_back(std::shared_ptr<Control>(std::move(control)));
    return kept;
  }
};

namespace {

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<Win32Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages during creation reach the default: the form's handler is not set before it exists.
  if (!form || message == WM_NCCREATE || message == WM_CREATE)
    return DefWindowProcW(window, message, wparam, lparam);
  return form->HandleMessage(window, message, wparam, lparam);
}

}  // namespace

class Win32TrayIcon : public TrayIcon {
 public:
  Win32TrayIcon(Win32Ui& ui, uint32_t id, std::string hint) : ui_(ui), id_(id), hint_(std::move(hint)) {
    ui_.trays_[id_] = this;
    Add();
  }
  ~Win32TrayIcon() override {
    retry_.reset();
    if (visible_) Notify(NIM_DELETE);
    ui_.trays_.erase(id_);
    for (auto& [index, icon] : icons_) DestroyIcon(icon);
    for (auto& [index, bitmap] : menu_bitmaps_) DeleteObject(bitmap);
  }
  void SetImages(const std::string& image_list) override {
    image_list_ = image_list;
    for (auto& [index, icon] : icons_) DestroyIcon(icon);
    icons_.clear();
    for (auto& [index, bitmap] : menu_bitmaps_) DeleteObject(bitmap);
    menu_bitmaps_.clear();
    if (visible_) Notify(NIM_MODIFY);
  }
  void SetImageIndex(int index) override {
    image_index_ = index;
    if (visible_) Notify(NIM_MODIFY);
  }
  int ImageIndex() override { return image_index_; }
  void SetHint(const std::string& hint) override {
    hint_ = hint;
    if (visible_) Notify(NIM_MODIFY);
  }
  void SetVisible(bool visible) override {
    if (visible == visible_) return;
    visible_ = visible;
    if (visible) {
      Add();
    } else {
      Notify(NIM_DELETE);
      added_ = false;
    }
  }
  bool Visible() override { return visible_; }
  void SetOnClick(std::function<void()> on_click) override { on_click_ = std::move(on_click); }
  void SetOnDoubleClick(std::function<void()> on_double_click) override {
    on_double_click_ = std::move(on_double_click);
  }
  MenuItem& AddMenuItem(const std::string& name, const std::string& caption) override {
    items_.push_back(std::make_unique<MenuItemState>(items_mutex_, name, caption));
    return *items_.back();
  }
  MenuItem* FindMenuItem(const std::string& name) override {
    for (auto& item : items_) {
      if (item->Name() == name) return item.get();
    }
    return nullptr;
  }

  void OnNotification(UINT mouse_message) {
    std::function<void()> action;
    if (mouse_message == WM_LBUTTONUP) action = on_click_;
    if (mouse_message == WM_LBUTTONDBLCLK) action = on_double_click_;
    if (action) action();
    if (mouse_message == WM_RBUTTONUP) ShowMenu();
  }
  // After Explorer restarts, the icon must be added again.
  void Readd() {
    added_ = false;
    if (visible_) Add();
  }
  void ShowBalloon(const std::string& title, const std::string& text) override {
    balloon_ = {title, text};
    if (added_) ShowPendingBalloon();
  }

 private:
  // At logon the shell may not answer yet (or time out while busy): the add is tried again every
  // second until it takes. A timed-out add may have taken all the same, which a modify then shows.
  void Add() {
    if (!visible_) return;
    added_ = Notify(NIM_ADD) || Notify(NIM_MODIFY);
    if (added_) ShowPendingBalloon();
    if (!added_ && !retry_) retry_ = ui_.CreateTimer(1000, [this] { Add(); });
    if (retry_) retry_->SetEnabled(!added_);
  }
  void ShowPendingBalloon() {
    if (balloon_.first.empty() && balloon_.second.empty()) return;
    if (win32_shell::ShowBalloon(AsWindow(ui_.hidden_window_), id_, balloon_.first, balloon_.second))
      balloon_ = {};
  }
  bool Notify(DWORD operation) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = AsWindow(ui_.hidden_window_);
    data.uID = id_;
    if (operation != NIM_DELETE) {
      data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
      data.uCallbackMessage = kTrayMessage;
      data.hIcon = Icon(image_index_);
      lstrcpynW(data.szTip, WideFromUtf8(hint_).c_str(), static_cast<int>(std::size(data.szTip)));
    }
    // Fails where no shell shows a tray; the state is kept all the same.
    return Shell_NotifyIconW(operation, &data) != FALSE;
  }
  // The image of `index` at the small icon size, made once.
  HICON Icon(int index) {
    auto found = icons_.find(index);
    if (found != icons_.end()) return found->second;
    HICON icon = nullptr;
    if (!image_list_.empty()) {
      icon = win32_pictures::LoadIconResource(image_list_ + "_" + std::to_string(index),
                                              win32_pictures::MenuPictureSize());
    }
    return icons_[index] = icon ? icon : MakeStateIcon(index);
  }

  // The picture of a menu item showing image `index`, made once (the menu draws it itself).
  HBITMAP MenuBitmap(int index) {
    auto found = menu_bitmaps_.find(index);
    if (found != menu_bitmaps_.end()) return found->second;
    return menu_bitmaps_[index] =
               win32_pictures::MenuBitmapFromIcon(Icon(index), win32_pictures::MenuPictureSize());
  }
  void ShowMenu() {
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (!items_[i]->Visible()) continue;
      AppendMenuW(menu, MF_STRING | (items_[i]->Enabled() ? 0 : MF_GRAYED), i + 1,
                  WideFromUtf8(items_[i]->Caption()).c_str());
      if (items_[i]->ImageIndex() >= 0) {
        MENUITEMINFOW picture{};
        picture.cbSize = sizeof picture;
        picture.fMask = MIIM_BITMAP;
        picture.hbmpItem = MenuBitmap(items_[i]->ImageIndex());
        if (picture.hbmpItem) SetMenuItemInfoW(menu, static_cast<UINT>(i + 1), FALSE, &picture);
      }
    }
    POINT at{};
    GetCursorPos(&at);
    HWND owner = AsWindow(ui_.hidden_window_);
    SetForegroundWindow(owner);  // else the menu does not close when the user clicks elsewhere
    UINT chosen =
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
    PostMessageW(owner, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (chosen == 0 || chosen > items_.size()) return;
    std::function<void()> on_click;
    {
      std::lock_guard lock(items_mutex_);
      on_click = items_[chosen - 1]->ClickableHandlerLocked();
    }
    if (on_click) on_click();
  }

  Win32Ui& ui_;
  const uint32_t id_;
  std::string hint_;
  bool visible_ = true;
  int image_index_ = 0;
  std::string image_list_;
  std::function<void()> on_click_;
  std::function<void()> on_double_click_;
  std::mutex items_mutex_;  // the items' state; only the UI thread takes it
  std::vector<std::unique_ptr<MenuItemState>> items_;
  std::map<int, HICON> icons_;
  bool added_ = false;
  std::unique_ptr<Timer> retry_;
  std::pair<std::string, std::string> balloon_;  // title and text, until the shell shows them
  std::map<int, HBITMAP> menu_bitmaps_;
};

class Win32Timer : public Timer {
 public:
  Win32Timer(Win32Ui& ui, uintptr_t id, uint32_t interval_ms, std::function<void()> on_tick)
      : ui_(ui), id_(id), interval_ms_(interval_ms), on_tick_(std::move(on_tick)) {
    ui_.timers_[id_] = &on_tick_;
  }
  ~Win32Timer() override {
    KillTimer(AsWindow(ui_.hidden_window_), id_);
    ui_.timers_.erase(id_);
  }
  void SetInterval(uint32_t milliseconds) override {
    interval_ms_ = milliseconds;
    Arm();
  }
  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    Arm();
  }
  bool Enabled() override { return enabled_; }

 private:
  void Arm() {
    KillTimer(AsWindow(ui_.hidden_window_), id_);
    if (enabled_ && interval_ms_ > 0) SetTimer(AsWindow(ui_.hidden_window_), id_, interval_ms_, nullptr);
  }

  Win32Ui& ui_;
  const uintptr_t id_;
  uint32_t interval_ms_;
  bool enabled_ = false;
  std::function<void()> on_tick_;
};

Win32Ui::Win32Ui()
    : ui_thread_id_(GetCurrentThreadId()),
      tasks_([this] { PostMessageW(AsWindow(hidden_window_), kRunTasksMessage, 0, 0); }) {
  RegisterClasses();
  hidden_window_ =
      reinterpret_cast<uintptr_t>(CreateWindowExW(WS_EX_TOOLWINDOW, kHiddenClass, L"Halvex", WS_POPUP, 0, 0,
                                                  0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this));
  taskbar_created_message_ = RegisterWindowMessageW(L"TaskbarCreated");
  win32_shell::AllowFromLowerIntegrity(AsWindow(hidden_window_), {taskbar_created_message_});
}

Win32Ui::~Win32Ui() {
  tasks_.Close();
  if (hidden_window_) {
    SetWindowLongPtrW(AsWindow(hidden_window_), GWLP_USERDATA, 0);
    DestroyWindow(AsWindow(hidden_window_));
  }
}

int Win32Ui::Run() {
  MSG message;
  while (!quitting_.load()) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return exit_code_.load();
}

bool Win32Ui::HandleOneMessage() {
  MSG message;
  BOOL got = GetMessageW(&message, nullptr, 0, 0);
  if (got == 0) {
    PostQuitMessage(static_cast<int>(message.wParam));  // for the loop this one runs inside
    return false;
  }
  if (got == -1) return false;
  TranslateMessage(&message);
  DispatchMessageW(&message);
  return !quitting_.load();
}

void Win32Ui::ProcessMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32Ui::Quit(int exit_code) {
  exit_code_.store(exit_code);
  quitting_.store(true);
  tasks_.Close();
  if (IsUiThread()) {
    PostQuitMessage(exit_code);
  } else {
    PostMessageW(AsWindow(hidden_window_), kQuitMessage, static_cast<WPARAM>(exit_code), 0);
  }
}

bool Win32Ui::IsUiThread() {
  return GetCurrentThreadId() == ui_thread_id_;
}

bool Win32Ui::PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return PostMessageW(AsWindow(window), message, wparam, lparam) != FALSE;
}

bool Win32Ui::Synchronize(const std::function<void()>& step) {
  if (IsUiThread()) {
    step();
    return true;
  }
  return tasks_.Call(step) == UiTaskQueue::CallResult::kDone;
}

bool Win32Ui::SynchronizeFor(std::function<void()> step, uint32_t timeout_ms) {
  if (IsUiThread()) {
    step();
    return true;
  }
  return tasks_.Call(std::move(step), timeout_ms) == UiTaskQueue::CallResult::kDone;
}

std::unique_ptr<Form> Win32Ui::CreateForm(const std::string& name, const std::string& caption,
                                          const Bounds& bounds) {
  HWND main_form = IsWindow(AsWindow(main_form_window_)) ? AsWindow(main_form_window_) : nullptr;
  auto form = std::make_unique<Win32Form>(*this, name, caption, bounds, main_form);
  if (!main_form) main_form_window_ = form->Handle();
  return form;
}

std::unique_ptr<TrayIcon> Win32Ui::CreateTrayIcon(const std::string& hint) {
  return std::make_unique<Win32TrayIcon>(*this, next_tray_id_++, hint);
}

std::unique_ptr<Timer> Win32Ui::CreateTimer(uint32_t interval_ms, std::function<void()> on_tick) {
  return std::make_unique<Win32Timer>(*this, next_timer_id_++, interval_ms, std::move(on_tick));
}

std::vector<Bounds> Win32Ui::Monitors() {
  std::vector<Bounds> monitors;
  for (const win32_monitors::Monitor& monitor : win32_monitors::List()) {
    const RECT& work = monitor.work;
    monitors.push_back({work.left, work.top, work.right - work.left, work.bottom - work.top});
  }
  return monitors;
}

intptr_t Win32Ui::HandleHiddenMessage(uint32_t message, uintptr_t wparam, intptr_t lparam, bool* handled) {
  *handled = true;
  if (message == kRunTasksMessage) {
    tasks_.RunPending();
  } else if (message == kQuitMessage) {
    PostQuitMessage(static_cast<int>(wparam));
  } else if (message == WM_TIMER) {
    auto found = timers_.find(wparam);
    if (found == timers_.end()) return 0;
    auto on_tick = *found->second;  // the tick may destroy its own timer
    if (on_tick) on_tick();
  } else if (message == kTrayMessage) {
    auto found = trays_.find(static_cast<uint32_t>(wparam));
    if (found != trays_.end()) found->second->OnNotification(LOWORD(lparam));
  } else if (message == taskbar_created_message_ && message != 0) {
    for (auto& [id, tray] : trays_) tray->Readd();
  } else {
    *handled = false;
  }
  return 0;
}

}  // namespace halvex::platform
