// A form on Windows: a top-level window of the class "HalvexForm" (hidden until shown, so it also gets
// the session-end and power broadcasts) with child controls, laid out in 96-DPI units for its window's
// DPI and again at WM_DPICHANGED.
#pragma once

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_dpi.h"
#include "platform/ui_form_close.h"
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_ui.h"
#include "platform/win32/win32_ui_controls.h"
#include "platform/win32/win32_ui_image.h"

namespace halvex::platform {

inline constexpr const wchar_t* kFormClass = L"HalvexForm";
// The command id of a form's first button; the next buttons follow it.
inline constexpr int kFirstButtonId = 1000;
// Registers the form's window class (once a process; a second registration fails harmlessly).
void RegisterFormClass();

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
  Win32Form(Win32Ui& ui, std::string name, const std::string& caption, const Bounds& bounds, HWND owner);
  ~Win32Form() override;

  const std::string& Name() const override { return name_; }
  WindowHandle Handle() override { return reinterpret_cast<WindowHandle>(window_); }
  void SetMessageHandler(MessageHandler handler) override { handler_ = std::move(handler); }
  void SetOnClose(std::function<void()> on_close) override { on_close_ = std::move(on_close); }
  void Show() override;
  void Hide() override { ShowWindow(window_, SW_HIDE); }
  void ShowModal() override {
    Show();
    while (IsWindowVisible(window_) && ui_.HandleOneMessage()) {
    }
  }
  void Close() override;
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
  Label& AddLabel(const std::string& name, const Bounds& bounds, const std::string& text) override;
  Button& AddButton(const std::string& name, const Bounds& bounds, const std::string& caption) override;
  void AddImage(const std::string&, const Bounds& bounds, const std::string& picture, bool stretch) override;
  void SetStyle(const FormStyle& style) override;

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
  void SetClientPixels(int32_t width, int32_t height) override;
  int32_t Dpi() override { return dpi_; }
  void SetCentred(bool centred) override { centred_ = centred; }
  void SetColour(uint32_t colour) override;
  ScrollBox& AddScrollBox(const std::string& name) override {
    scroll_box_ = std::make_unique<Win32ScrollBox>(name, window_);
    return *scroll_box_;
  }
  void SetSizeable(bool sizeable) override;
  Bounds ClientBounds() override;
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
  void SetOnFilesDropped(FilesDroppedHandler on_files_dropped) override;
  void SetCloseButtonOnly() override { SetWin32CloseButtonOnly(window_); }

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void UseFormFont(HWND control) {
    if (font_) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  }
  // The style's font at the form's DPI, for the labels and buttons, which then fit their text again.
  void UseStyleFont();
  // WM_DPICHANGED: every control placed, lettered and pictured for the new DPI, then the window takes
  // the rectangle the system suggests (whose WM_SIZE runs the resize handler).
  void DpiChanged(int dpi, const RECT* suggested);
  // The direct children of the form.
  std::vector<HWND> Children() const;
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
  bool DrawControl(const DRAWITEMSTRUCT& item);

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
  FormClose close_;
  // The painting and pointer of a form with its own colour and flat buttons.
  bool HandleLook(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  Win32Button* FlatButton(HWND control) const;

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

}  // namespace halvex::platform
