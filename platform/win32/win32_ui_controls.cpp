#include "platform/win32/win32_ui_controls.h"

#include <commctrl.h>
#include <shellapi.h>

#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_dpi.h"
#include "platform/win32/win32_wide.h"
#include "platform/win32/win32_window_object.h"

namespace halvex::platform {
namespace {

constexpr const wchar_t* kGaugeClass = L"HalvexGauge";
// The system's file-copy clip in shell32's resources.
constexpr int kFileCopyClip = 161;
// A COLORREF keeps red in its lowest byte, so this blue is 0x00FF0000 as a number.
constexpr COLORREF kGaugeBar = RGB(0, 0, 255);

// The position is relative to the parent's client area. `param` reaches the window procedure as
// lpCreateParams during creation, which is how the gauge's window learns its object.
HWND CreateChild(HWND parent, const wchar_t* window_class, DWORD style, const Bounds& b,
                 void* param = nullptr) {
  return CreateWindowExW(0, window_class, L"", WS_CHILD | WS_VISIBLE | style, b.left, b.top, b.width,
                         b.height, parent, nullptr, GetModuleHandleW(nullptr), param);
}

// A common control's class must be registered before a window of it is created, so the wrappers
// that use one call this first.
void InitCommonControlsOnce(DWORD classes) {
  INITCOMMONCONTROLSEX init{sizeof init, classes};
  InitCommonControlsEx(&init);  // repeated calls are harmless
}

class Win32Gauge : public Gauge {
 public:
  Win32Gauge(HWND parent, std::string name, const Bounds& bounds) : name_(std::move(name)) {
    static const bool registered = [] {
      WNDCLASSEXW gauge{};
      gauge.cbSize = sizeof gauge;
      gauge.lpfnWndProc = WindowProc;
      gauge.hInstance = GetModuleHandleW(nullptr);
      gauge.hCursor = LoadCursor(nullptr, IDC_ARROW);
      gauge.lpszClassName = kGaugeClass;
      return RegisterClassExW(&gauge) != 0;
    }();
    (void)registered;
    window_ = CreateChild(parent, kGaugeClass, WS_BORDER, bounds, this);
  }
  ~Win32Gauge() override {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    if (font_) DeleteObject(font_);
  }
  const std::string& Name() const override { return name_; }
  void SetMaxValue(int32_t max_value) override {
    values_.SetMaxValue(max_value);
    InvalidateRect(window_, nullptr, FALSE);
  }
  int32_t MaxValue() override { return values_.MaxValue(); }
  void SetProgress(int32_t progress) override {
    int32_t before = values_.Progress();
    values_.SetProgress(progress);
    if (values_.Progress() != before) InvalidateRect(window_, nullptr, FALSE);
  }
  int32_t Progress() override { return values_.Progress(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* gauge = WindowObject<Win32Gauge>(window, message, lparam);
    if (message == WM_PAINT && gauge) {
      gauge->Paint(window);
      return 0;
    }
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  void Paint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT all;
    GetClientRect(window, &all);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT bar = all;
    bar.right = all.left + values_.FilledWidth(all.right - all.left);
    HBRUSH blue = CreateSolidBrush(kGaugeBar);
    FillRect(dc, &bar, blue);
    DeleteObject(blue);
    std::wstring percent = std::to_wstring(values_.PercentDone()) + L"%";
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old_font = SelectObject(dc, FontForDpi(win32_dpi::WindowDpi(window)));
    // The figure reads on both parts: white over the bar, black beside it.
    HRGN clip = CreateRectRgnIndirect(&bar);
    SelectClipRgn(dc, clip);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, percent.c_str(), -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT rest = all;
    rest.left = bar.right;
    SetRectRgn(clip, rest.left, rest.top, rest.right, rest.bottom);
    SelectClipRgn(dc, clip);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, percent.c_str(), -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    SelectObject(dc, old_font);
    EndPaint(window, &paint);
  }

  // The message font at the window's DPI, made again when the DPI changes.
  HGDIOBJ FontForDpi(int dpi) {
    if (!font_ || font_dpi_ != dpi) {
      if (font_) DeleteObject(font_);
      font_ = CreateMessageFont(dpi);
      font_dpi_ = dpi;
    }
    return font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT);
  }

  const std::string name_;
  HWND window_ = nullptr;
  GaugeValues values_;
  HFONT font_ = nullptr;
  int font_dpi_ = 0;
};

class Win32Animation : public Animation {
 public:
  Win32Animation(HWND parent, std::string name, const Bounds& bounds) : name_(std::move(name)) {
    InitCommonControlsOnce(ICC_ANIMATE_CLASS);
    window_ = CreateChild(parent, ANIMATE_CLASSW, ACS_CENTER | ACS_TRANSPARENT, bounds);
    // GetModuleHandleW finds shell32 only if it is already loaded and takes no reference, so
    // nothing is freed later.
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    // The checks run left to right: the clip is opened only when both the window and the module
    // exist.
    available_ = window_ && shell &&
                 SendMessageW(window_, ACM_OPENW, reinterpret_cast<WPARAM>(shell),
                              reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(kFileCopyClip))) != 0;
    if (!available_ && window_) ShowWindow(window_, SW_HIDE);
  }
  const std::string& Name() const override { return name_; }
  bool Available() override { return available_; }
  // The wish is recorded even without a clip, so Active() reports what was last set and not
  // whether anything moves.
  void SetActive(bool active) override {
    active_ = active;
    if (!available_) return;
    if (active) {
      // Repeat count -1 loops until ACM_STOP; the range 0 to 0xFFFF means from the first frame to
      // the last.
      SendMessageW(window_, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
    } else {
      SendMessageW(window_, ACM_STOP, 0, 0);
    }
  }
  bool Active() override { return active_; }

 private:
  const std::string name_;
  HWND window_ = nullptr;
  bool available_ = false;
  bool active_ = false;
};

class Win32ListView : public ListView {
 public:
  Win32ListView(HWND parent, std::string name, const Bounds& bounds, const std::vector<std::string>& columns)
      : name_(std::move(name)) {
    InitCommonControlsOnce(ICC_LISTVIEW_CLASSES);
    window_ = CreateChild(parent, WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS, bounds);
    for (size_t i = 0; i < columns.size(); ++i) {
      std::wstring title = WideFromUtf8(columns[i]);
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH;
      // The first column takes three quarters and each further one a quarter: a 400 pixel list
      // gets 300 and 100. A third column would add another 100 and go beyond the list's width.
      column.cx = i == 0 ? bounds.width * 3 / 4 : bounds.width / 4;
      // The structure wants a writable pointer, hence data() on a local string that lives through
      // the SendMessageW call.
      column.pszText = title.data();
      SendMessageW(window_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
  }
  const std::string& Name() const override { return name_; }
  void AddItem(const std::string& caption, const std::vector<std::string>& sub_items) override {
    std::wstring text = WideFromUtf8(caption);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // The current count is the index after the last row, so the item is appended.
    item.iItem = static_cast<int>(Count());
    item.pszText = text.data();
    int index = static_cast<int>(SendMessageW(window_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    // A failed insert returns -1 and skips the cells. Sub-item 0 is the caption itself, so
    // sub_items[0] goes to column 1.
    for (size_t i = 0; index >= 0 && i < sub_items.size(); ++i) {
      std::wstring sub = WideFromUtf8(sub_items[i]);
      LVITEMW cell{};
      cell.iSubItem = static_cast<int>(i + 1);
      cell.pszText = sub.data();
      SendMessageW(window_, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&cell));
    }
  }
  size_t Count() override { return static_cast<size_t>(SendMessageW(window_, LVM_GETITEMCOUNT, 0, 0)); }
  std::string Caption(size_t index) override {
    if (index >= Count()) return {};
    // The buffer includes the terminating null, so at most 1023 characters come back and a longer
    // caption is cut.
    std::wstring text(1024, L'\0');
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    LRESULT length = SendMessageW(window_, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
    text.resize(static_cast<size_t>(length > 0 ? length : 0));
    return Utf8FromWide(text);
  }
  void DeleteItem(size_t index) override {
    // An index past the end is ignored. Deleting a row moves the later ones down by one, so
    // indexes held by a caller go stale.
    if (index < Count()) SendMessageW(window_, LVM_DELETEITEM, index, 0);
  }
  void Clear() override { SendMessageW(window_, LVM_DELETEALLITEMS, 0, 0); }

 private:
  const std::string name_;
  HWND window_ = nullptr;
};

}  // namespace

std::string WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(std::max(GetWindowTextLengthW(window), 0)) + 1, L'\0');
  const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(length, 0)));
  return Utf8FromWide(text);
}

std::unique_ptr<Gauge> CreateWin32Gauge(HWND parent, const std::string& name, const Bounds& bounds) {
  return std::make_unique<Win32Gauge>(parent, name, bounds);
}

std::unique_ptr<Animation> CreateWin32FileCopyAnimation(HWND parent, const std::string& name,
                                                        const Bounds& bounds) {
  return std::make_unique<Win32Animation>(parent, name, bounds);
}

std::unique_ptr<ListView> CreateWin32ReportList(HWND parent, const std::string& name, const Bounds& bounds,
                                                const std::vector<std::string>& columns) {
  return std::make_unique<Win32ListView>(parent, name, bounds, columns);
}

std::vector<std::string> TakeDroppedPaths(HDROP drop) {
  std::vector<std::string> paths;
  // Index 0xFFFFFFFF asks for the number of files instead of a path.
  UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The length leaves out the terminating null: for an 8 character path the buffer holds 9, the
    // second call returns 8, and the resize drops the null.
    UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring path(static_cast<size_t>(length) + 1, L'\0');
    UINT got = DragQueryFileW(drop, i, path.data(), length + 1);
    path.resize(got);
    paths.push_back(Utf8FromWide(path));
  }
  // Frees the system's memory for the drop, so the handle must not be used after this call.
  DragFinish(drop);
  return paths;
}

void SetWin32CloseButtonOnly(HWND window) {
  // Reads the style first so that bits not named here, such as visibility, survive the write.
  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  style &= ~static_cast<LONG_PTR>(WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME);
  SetWindowLongPtrW(window, GWL_STYLE, style | WS_CAPTION | WS_SYSMENU);
  // Windows caches frame data, so the new style shows only after SWP_FRAMECHANGED; the other flags
  // make it ignore the zero position and size.
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace halvex::platform
