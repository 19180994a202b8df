// window_survey: what a test sees of the desktop under Wine. A console tool for tests/screens, never
// shipped.
//   window_survey list                 one line per visible top-level window:
//     window hwnd=H pid=N class="C" caption="T" left=L top=T width=W height=H client_width=CW
//     client_height=CH
//   window_survey close CAPTION        posts WM_CLOSE to the visible top-level windows with that caption
//   window_survey text CAPTION         the text of the first edit control of the visible top-level window
//                                      with that caption, on one line (a notepad's page, for example)
//   window_survey cursor               the pointer's position as Windows has it: "cursor x=X y=Y"
//   window_survey push DX DY COUNT     moves the mouse COUNT times by (DX, DY), as a mouse does: past a
//                                      screen edge too, which X pointer moves cannot (the X server
//                                      stops the pointer at the edge)
//   window_survey hold                 joins the desktop, prints "holding" and waits until it is ended
//   window_survey dpi                  the desktop's DPI: "dpi value=N"
// Sizes and places are physical pixels at any DPI.
// Exit code 0 on success, 1 when there is nothing to read, 2 on a usage error.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Window {
  HWND handle = nullptr;
  DWORD process = 0;
  std::string window_class;
  std::string caption;
  RECT outer{};
  RECT client{};
};

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::vector<Window> VisibleTopLevelWindows() {
  std::vector<Window> windows;
  EnumWindows(
      [](HWND handle, LPARAM context) -> BOOL {
        if (!IsWindowVisible(handle)) return TRUE;
        Window window;
        window.handle = handle;
        GetWindowThreadProcessId(handle, &window.process);
        char text[512] = {};
        GetWindowTextA(handle, text, sizeof text);
        window.caption = text;
        char class_name[256] = {};
        GetClassNameA(handle, class_name, sizeof class_name);
        window.window_class = class_name;
        GetWindowRect(handle, &window.outer);
        GetClientRect(handle, &window.client);
        reinterpret_cast<std::vector<Window>*>(context)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

int List() {
  for (const Window& w : VisibleTopLevelWindows()) {
    std::printf(
        "window hwnd=%p pid=%lu class=%s caption=%s left=%ld top=%ld width=%ld height=%ld client_width=%ld "
        "client_height=%ld\n",
        static_cast<void*>(w.handle), static_cast<unsigned long>(w.process), Quoted(w.window_class).c_str(),
        Quoted(w.caption).c_str(), w.outer.left, w.outer.top, w.outer.right - w.outer.left,
        w.outer.bottom - w.outer.top, w.client.right, w.client.bottom);
  }
  return 0;
}

int Close(const std::string& caption) {
  int closed = 0;
  for (const Window& w : VisibleTopLevelWindows()) {
    if (w.caption != caption) continue;
    PostMessageA(w.handle, WM_CLOSE, 0, 0);
    ++closed;
  }
  std::printf("closed %d\n", closed);
  return 0;
}

int Text(const std::string& caption) {
  for (const Window& w : VisibleTopLevelWindows()) {
    if (w.caption != caption) continue;
    HWND edit = FindWindowExA(w.handle, nullptr, "Edit", nullptr);
    if (!edit) continue;
    char text[4096] = {};
    // Another process's control: its text comes by message, not GetWindowText.
    SendMessageA(edit, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    std::printf("%s\n", text);
    return 0;
  }
  std::fprintf(stderr, "no edit control in a window \"%s\"\n", caption.c_str());
  return 1;
}

int Cursor() {
  POINT at{};
  GetCursorPos(&at);
  std::printf("cursor x=%ld y=%ld\n", at.x, at.y);
  return 0;
}

int Push(int dx, int dy, int count) {
  for (int i = 0; i < count; ++i) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    SendInput(1, &input, sizeof input);
    Sleep(20);
  }
  return 0;
}

// Wine closes the desktop and the prefix's services with the last program on them and starts them
// again for the next one; a program that starts while they close gets no display driver (its
// windows cannot be made). One program that stays keeps them up for a whole test run.
int Hold() {
  if (!GetDesktopWindow()) return 1;
  std::printf("holding\n");
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}

// Sizes and places in physical pixels, as the programs' own (per-monitor aware) windows have them: a
// tool that is not DPI aware would see them scaled back to 96 DPI.
void BecomeDpiAware() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleA("user32.dll");
  auto set_context = user32 ? reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
                                  GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                            : nullptr;
  const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4));
  if (!set_context || !set_context(kPerMonitorAwareV2)) SetProcessDPIAware();
}

// The DPI the desktop runs at: "dpi value=N".
int Dpi() {
  HDC screen = GetDC(nullptr);
  std::printf("dpi value=%d\n", GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  BecomeDpiAware();
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "dpi" && argc == 2) return Dpi();
  if (command == "list" && argc == 2) return List();
  if (command == "cursor" && argc == 2) return Cursor();
  if (command == "text" && argc == 3) return Text(argv[2]);
  if (command == "close" && argc == 3) return Close(argv[2]);
  if (command == "hold" && argc == 2) return Hold();
  if (command == "push" && argc == 5) return Push(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  std::fprintf(
      stderr,
      "usage: window_survey list | text CAPTION | cursor | close CAPTION | push DX DY COUNT | hold | dpi\n");
  return 2;
}
