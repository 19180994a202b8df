// The clipboard's change notification on Windows: a message-only window of the UI thread registered
// with AddClipboardFormatListener; each WM_CLIPBOARDUPDATE runs the handler. The system sends no
// update for the registration itself, so the listener posts one, as the contract promises.
#include <windows.h>

#include "platform/win32/win32_clipboard.h"
#include "platform/win32/win32_window_object.h"

namespace halvex::platform {
namespace {

constexpr const wchar_t* kListenerClass = L"HalvexClipboardListener";

}  // namespace

class Win32ClipboardListener {
 public:
  explicit Win32ClipboardListener(std::function<void()> on_change) : on_change_(std::move(on_change)) {
    static const bool registered = [] {
      WNDCLASSEXW listener{};
      listener.cbSize = sizeof listener;
      listener.lpfnWndProc = WindowProc;
      listener.hInstance = GetModuleHandleW(nullptr);
      listener.lpszClassName = kListenerClass;
      return RegisterClassExW(&listener) != 0;
    }();
    (void)registered;
    window_ = CreateWindowExW(0, kListenerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (!window_) return;
    AddClipboardFormatListener(window_);
    PostMessageW(window_, WM_CLIPBOARDUPDATE, 0, 0);
  }
  ~Win32ClipboardListener() {
    if (!window_) return;
    RemoveClipboardFormatListener(window_);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* listener = WindowObject<Win32ClipboardListener>(window, message, lparam);
    if (message == WM_CLIPBOARDUPDATE && listener) {
      auto on_change = listener->on_change_;  // the handler may replace the listener
      if (on_change) on_change();
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  std::function<void()> on_change_;
  HWND window_ = nullptr;
};

Win32Clipboard::Win32Clipboard(Clock& clock)
    : clock_(clock),
      exclude_format_(RegisterClipboardFormatW(kExcludeFromMonitorFormat)),
      history_format_(RegisterClipboardFormatW(kCanIncludeInHistoryFormat)) {}

Win32Clipboard::~Win32Clipboard() {
  listener_.reset();
  if (owner_) DestroyWindow(owner_);  // fails harmlessly on a thread that did not make it
}

void Win32Clipboard::SetOnChange(std::function<void()> on_change) {
  listener_.reset();
  if (on_change) listener_ = std::make_unique<Win32ClipboardListener>(std::move(on_change));
}

}  // namespace halvex::platform
