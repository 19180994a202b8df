// Smoke tests of the win32 facets, run under Wine: each facet once against the real system calls.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace halvex::platform {
namespace {

// Names of this process's own, so copies of the test run side by side in one prefix.
std::string Unique(const std::string& name) {
  return name + "-" + std::to_string(GetCurrentProcessId());
}

// This process's top-level window of `window_class` (and `title`, unless null; visible ones only when
// asked): test programs run side by side on one display, each with windows of the same classes.
HWND OwnWindow(const wchar_t* window_class, bool visible_only, const wchar_t* title = nullptr) {
  for (HWND window = FindWindowExW(nullptr, nullptr, window_class, title); window;
       window = FindWindowExW(nullptr, window, window_class, title)) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && (!visible_only || IsWindowVisible(window))) return window;
  }
  return nullptr;
}

// Text outside the code page ("Caf\u00e9 \u2013 \u6771\u4eac": no Western code page holds the last two).
constexpr char kBeyondCodePage[] = "Caf\xc3\xa9 \xe2\x80\x93 \xe6\x9d\xb1\xe4\xba\xac";
constexpr wchar_t kBeyondCodePageWide[] = L"Caf\u00e9 \u2013 \u6771\u4eac";

// Key and value names and strings keep every character, as the system itself names them.
TEST(Win32Registry, NamesAndStringsOutsideTheCodePageRoundTrip) {
  auto host = MakeHostPlatform();
  Registry& registry = host->registry();
  const std::string test_key = Unique("SOFTWARE\\HalvexTest");
  const std::string named_key = test_key + "\\" + kBeyondCodePage;
  registry.DeleteKeyTree(RegistryRoot::kCurrentUser, test_key);
  {
    auto key = registry.OpenKey(RegistryRoot::kCurrentUser, named_key, true);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->WriteUnicodeString(kBeyondCodePage, kBeyondCodePage));
    EXPECT_TRUE(key->WriteInteger(std::string(kBeyondCodePage) + " 2", 7));
  }
  const std::wstring system_path =
      std::wstring(test_key.begin(), test_key.end()) + L"\\" + kBeyondCodePageWide;
  HKEY system_key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, system_path.c_str(), 0, KEY_READ, &system_key), ERROR_SUCCESS);
  wchar_t stored[64] = {};
  DWORD size = sizeof stored;
  EXPECT_EQ(RegQueryValueExW(system_key, kBeyondCodePageWide, nullptr, nullptr,
                             reinterpret_cast<BYTE*>(stored), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(stored, kBeyondCodePageWide);
  RegCloseKey(system_key);

  auto parent = registry.OpenKey(RegistryRoot::kCurrentUser, test_key, false);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->SubkeyNames(), std::vector<std::string>{kBeyondCodePage});
  EXPECT_TRUE(registry.KeyExists(RegistryRoot::kCurrentUser, named_key));
  auto key = registry.OpenKey(RegistryRoot::kCurrentUser, named_key, false);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ValueNames(),
            (std::vector<std::string>{kBeyondCodePage, std::string(kBeyondCodePage) + " 2"}));
  std::string text;
  EXPECT_TRUE(key->ReadUnicodeString(kBeyondCodePage, &text));
  EXPECT_EQ(text, kBeyondCodePage);
  int32_t number = 0;
  EXPECT_TRUE(key->ReadInteger(std::string(kBeyondCodePage) + " 2", &number));
  EXPECT_EQ(number, 7);
  RegistryValue raw;
  EXPECT_TRUE(key->QueryValue(kBeyondCodePage, &raw));
  EXPECT_EQ(raw.type, RegistryType::kString);
  // The code-page read hands out what the code page holds of it, the rest as "?".
  EXPECT_TRUE(key->ReadString(kBeyondCodePage, &text));
  EXPECT_EQ(text.substr(text.size() - 2), "??");
  EXPECT_TRUE(key->DeleteValue(kBeyondCodePage));
  EXPECT_EQ(key->ValueNames().size(), 1u);
  key.reset();
  parent.reset();
  EXPECT_TRUE(registry.DeleteKeyTree(RegistryRoot::kCurrentUser, named_key));
  EXPECT_FALSE(registry.KeyExists(RegistryRoot::kCurrentUser, named_key));
  EXPECT_TRUE(registry.DeleteKeyTree(RegistryRoot::kCurrentUser, test_key));
}

TEST(Win32Ini, ReadsProfileStringsWithDefaults) {
  auto host = MakeHostPlatform();
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  std::string path = std::string(temp) + Unique("halvex-win32-ini-test") + ".ini";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the first read.
  std::ofstream(path) << "[Menu]\r\nKVM PIP = 0 \r\nKM Switch=\"1\"\r\n";
  IniFiles& ini = host->ini();
  // The stored value has blanks around it, which are stripped. The default passed here differs
  // from the stored value, so a failed lookup cannot pass for a good one.
  EXPECT_EQ(ini.ReadString(path, "Menu", "KVM PIP", "1"), "0");
  // Section and key match without regard to case, and the quotes around the value are removed.
  EXPECT_EQ(ini.ReadString(path, "menu", "km switch", "x"), "1");
  // An absent key gives the default, and so does an absent file in the next check.
  EXPECT_EQ(ini.ReadString(path, "Menu", "Switch KVM", "1"), "1");
  EXPECT_EQ(ini.ReadString(path + ".missing", "Menu", "KVM PIP", "1"), "1");
  DeleteFileA(path.c_str());
}

TEST(Win32Process, LoadsLibrariesByBareNameOnly) {
  auto host = MakeHostPlatform();
  Process& process = host->process();
  auto kernel = process.OpenLibrary("kernel32.dll");  // from the system folder
  ASSERT_NE(kernel, nullptr);
  EXPECT_NE(kernel->Symbol("GetTickCount"), nullptr);
  EXPECT_EQ(kernel->Symbol("NoSuchFunctionAnywhere"), nullptr);
  uint32_t error = 0;
  EXPECT_EQ(process.OpenLibrary("halvex-no-such-library.dll", &error), nullptr);
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_MOD_NOT_FOUND));
  // Anything but a bare file name is refused as an invalid parameter: an absolute path, relative
  // paths and the empty name. The first path names a library that loaded by its bare name above,
  // so the refusal comes from the form of the path and not from a failed search.
  for (const char* path :
       {"C:\\windows\\system32\\kernel32.dll", "..\\kernel32.dll", ".\\kernel32.dll", ""}) {
    // Cleared on each pass so that the code from the previous path cannot satisfy the check.
    error = 0;
    EXPECT_EQ(process.OpenLibrary(path, &error), nullptr) << path;
    EXPECT_EQ(error, win_error::kInvalidParameter) << path;
  }
}

// What a box shown now looks like to the user: its owner and whether it stays above other windows.
struct BoxSeen {
  HWND owner = nullptr;
  bool topmost = false;
  std::wstring text;
};

// Answers the next message box of this process (from another thread) and tells what it was.
BoxSeen AnswerBox(Ui& ui, const std::string& text, uint32_t style) {
  BoxSeen seen;
  std::atomic<bool> done{false};
  std::thread answerer([&] {
    for (int i = 0; i < 200 && !done.load(); ++i) {
      HWND box = OwnWindow(L"#32770", true, L"Halvex");
      if (box) {  // shown: set up as the user sees it
        seen.owner = GetWindow(box, GW_OWNER);
        seen.topmost = (GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        wchar_t buffer[128] = {};
        GetDlgItemTextW(box, 0xFFFF, buffer, 128);
        seen.text = buffer;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(50);
    }
  });
  ui.ShowMessageBox(text, "Halvex", style);
  done = true;
  answerer.join();
  return seen;
}

// A tray program's box must not open behind the user's window: owned by a visible window of the
// program, else above every window. The text is UTF-16, whatever the code page.
TEST(Win32Ui, MessageBoxesAreOwnedByAVisibleWindowOrTopmost) {
  auto host = MakeHostPlatform();
  Ui& ui = host->ui();
  auto hidden = ui.CreateForm("KVMForm", "About Halvex", {0, 0, 200, 100});
  if (hidden->Handle() == 0) GTEST_SKIP() << "no window system here";
  BoxSeen alone = AnswerBox(ui,
                            "Gr\xc3\xbc\xc3\x9f"
                            "e",
                            message_box::kOk);
  EXPECT_EQ(alone.owner, nullptr);
  // Wine 8 leaves MB_TOPMOST out of the box's style; Windows sets it.
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  if (!wine) {
    EXPECT_TRUE(alone.topmost);
  }
  EXPECT_EQ(alone.text, L"Gr\u00fc\u00dfe");
  auto viewer = ui.CreateForm("SCRForm", "KVM PIP", {0, 0, 300, 200});
  viewer->Show();
  BoxSeen owned = AnswerBox(ui, "owned", message_box::kOk);
  EXPECT_EQ(owned.owner, reinterpret_cast<HWND>(viewer->Handle()));
}

TEST(Win32Ui, FormStyleLandsOnTheWindowSeeThroughTopmostToolWindowAndBoldFont) {
  auto host = MakeHostPlatform();
  Ui& ui = host->ui();
  auto main_form = ui.CreateForm("KVMForm", "About Halvex", {0, 0, 100, 100});
  auto hide = ui.CreateForm("MouseHide", "KM Working...", {0, 0, 10, 10});
  if (hide->Handle() == 0) GTEST_SKIP() << "no window system here";
  FormStyle see_through;
  see_through.client_width = 74;
  see_through.client_height = 56;
  see_through.alpha = 10;
  see_through.topmost = true;
  see_through.tool_window = true;
  see_through.no_activate = true;
  see_through.caption_bar = false;
  see_through.system_buttons = false;
  see_through.cursor = FormCursor::kSizeDiagonal;
  hide->SetStyle(see_through);
  HWND window = reinterpret_cast<HWND>(hide->Handle());
  LONG_PTR ex_style = GetWindowLongPtrA(window, GWL_EXSTYLE);
  EXPECT_NE(ex_style & WS_EX_LAYERED, 0);
  EXPECT_NE(ex_style & WS_EX_TOPMOST, 0);
  EXPECT_NE(ex_style & WS_EX_TOOLWINDOW, 0);
  EXPECT_NE(ex_style & WS_EX_NOACTIVATE, 0);
  EXPECT_EQ(GetWindowLongPtrA(window, GWL_STYLE) & (WS_CAPTION | WS_SYSMENU), 0);
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(window, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 10);
  EXPECT_NE(flags & LWA_ALPHA, 0u);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 74);
  EXPECT_EQ(client.bottom, 56);

  auto remote = ui.CreateForm("RemoteForm", "Remote control", {0, 0, 494, 168});
  FormStyle bold;
  bold.client_width = 494;
  bold.client_height = 168;
  bold.border = FormBorder::kSingle;
  bold.font_name = "Tahoma";
  bold.font_height = 28;
  bold.font_bold = true;
  bold.system_buttons = false;
  remote->SetStyle(bold);
  remote->AddLabel("Label1", {16, 48, 100, 40}, "Press");
  HWND remote_window = reinterpret_cast<HWND>(remote->Handle());
  LONG_PTR style = GetWindowLongPtrA(remote_window, GWL_STYLE);
  EXPECT_NE(style & WS_CAPTION, 0);
  EXPECT_EQ(style & WS_SYSMENU, 0) << "no system buttons";
  EXPECT_EQ(GetWindowLongPtrA(remote_window, GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_TOPMOST), 0);
  HWND label = FindWindowExA(remote_window, nullptr, "STATIC", "Press");
  ASSERT_NE(label, nullptr);
  LOGFONTA font{};
  ASSERT_NE(GetObjectA(reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)), sizeof font, &font),
            0);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  EXPECT_EQ(font.lfHeight, -28);

  // Owned by the first form (no taskbar button of its own); the parked pointer's window, shown, leaves
  // the focus with the window that has it.
  HWND main_window = reinterpret_cast<HWND>(main_form->Handle());
  EXPECT_EQ(GetWindow(remote_window, GW_OWNER), main_window);
  EXPECT_EQ(GetWindow(window, GW_OWNER), main_window);
  EXPECT_EQ(GetWindow(main_window, GW_OWNER), nullptr);
  remote->Show();
  SetForegroundWindow(remote_window);
  hide->Show();
  EXPECT_NE(GetForegroundWindow(), window);
  remote->Hide();
  hide->Hide();
}

TEST(Win32Ui, FormStyleSetsTheClientSizeAndFontAndLabelsFitTheirText) {
  auto host = MakeHostPlatform();
  Ui& ui = host->ui();
  auto form = ui.CreateForm("KVMForm", "About Halvex", {0, 0, 100, 100});
  if (form->Handle() == 0) GTEST_SKIP() << "no window system here";
  Label& label = form->AddLabel("L1", {18, 70, 10, 13}, "FW Core");
  // This program has no resources: the pictures stay plain faces and nothing fails.
  form->AddImage("Image1", {8, 8, 200, 45}, "KVMFORM_IMAGE1", true);
  Button& button = form->AddButton("GetFW", {133, 70, 75, 45}, "Info");
  button.SetGlyph("KVMFORM_GETFW");
  form->SetStyle({494, 308, FormBorder::kSingle, true, "Tahoma", 11, true});

  HWND window = reinterpret_cast<HWND>(form->Handle());
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right - client.left, 494);
  EXPECT_EQ(client.bottom - client.top, 308);
  EXPECT_EQ(GetWindowLongPtrA(window, GWL_STYLE) & WS_THICKFRAME, 0) << "a single fixed border";
  Bounds outer = form->GetBounds();
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - outer.width) / 2);

  HWND label_window = FindWindowExA(window, nullptr, "STATIC", "FW Core");
  ASSERT_NE(label_window, nullptr);
  RECT at{};
  GetWindowRect(label_window, &at);
  EXPECT_GT(at.right - at.left, 10) << "grown to its text";
  label.SetText("0x05");
  GetWindowRect(label_window, &at);
  EXPECT_GE(at.right - at.left, 10);
  EXPECT_EQ(button.Caption(), "Info");
}

// Captions and texts outside the code page reach the windows whole and read back the same.
TEST(Win32Ui, CaptionsAndTextsOutsideTheCodePageRoundTrip) {
  auto host = MakeHostPlatform();
  Ui& ui = host->ui();
  auto form = ui.CreateForm("KVMForm", kBeyondCodePage, {0, 0, 300, 200});
  if (form->Handle() == 0) GTEST_SKIP() << "no window system here";
  HWND window = reinterpret_cast<HWND>(form->Handle());
  wchar_t text[64] = {};
  GetWindowTextW(window, text, 64);
  EXPECT_STREQ(text, kBeyondCodePageWide);
  EXPECT_EQ(form->Caption(), kBeyondCodePage);
  form->SetCaption(std::string(kBeyondCodePage) + "!");
  EXPECT_EQ(form->Caption(), std::string(kBeyondCodePage) + "!");

  Label& label = form->AddLabel("L1", {8, 8, 10, 13}, kBeyondCodePage);
  EXPECT_NE(FindWindowExW(window, nullptr, L"STATIC", kBeyondCodePageWide), nullptr);
  EXPECT_EQ(label.Text(), kBeyondCodePage);
  Button& button = form->AddButton("B1", {8, 40, 120, 25}, kBeyondCodePage);
  HWND button_window = FindWindowExW(window, nullptr, L"BUTTON", kBeyondCodePageWide);
  EXPECT_NE(button_window, nullptr);
  button.SetCaption(std::string(kBeyondCodePage) + "?");
  EXPECT_EQ(button.Caption(), std::string(kBeyondCodePage) + "?");
  GetWindowTextW(button_window, text, 64);
  EXPECT_EQ(std::wstring(text), std::wstring(kBeyondCodePageWide) + L"?");
}

// The tray's pop-up menu letters its items whole: another thread reads the open menu and closes it.
TEST(Win32Ui, TrayMenuTextsOutsideTheCodePageRoundTrip) {
  auto host = MakeHostPlatform();
  Ui& ui = host->ui();
  auto form = ui.CreateForm("KVMForm", "About Halvex", {0, 0, 100, 100});
  if (form->Handle() == 0) GTEST_SKIP() << "no window system here";
  auto tray = ui.CreateTrayIcon(kBeyondCodePage);
  tray->AddMenuItem("nExit", kBeyondCodePage);
  HWND hidden = OwnWindow(L"HalvexHidden", false);
  ASSERT_NE(hidden, nullptr);
  std::wstring seen;
  std::thread reader([&seen] {
    for (int tries = 0; tries < 500; ++tries) {
      HWND menu_window = OwnWindow(L"#32768", true);
      auto menu =
          menu_window ? reinterpret_cast<HMENU>(SendMessageW(menu_window, MN_GETHMENU, 0, 0)) : nullptr;
      if (menu) {
        wchar_t text[64] = {};
        GetMenuStringW(menu, 0, text, 64, MF_BYPOSITION);
        seen = text;
        PostMessageW(menu_window, WM_KEYDOWN, VK_ESCAPE, 0);
        return;
      }
      Sleep(10);
    }
  });
  PostMessageW(hidden, WM_APP + 3, 1, WM_RBUTTONUP);  // the first icon's right click, as the shell sends it
  ui.ProcessMessages();                               // the menu runs inside, until the reader closes it
  reader.join();
  EXPECT_EQ(seen, kBeyondCodePageWide);
}

TEST(Win32WorkGuards, HoldsAreTakenOnTheWindowsThreadAndReleased) {
  auto host = MakeHostPlatform();
  auto form = host->ui().CreateForm("GuardForm", "Guard", {0, 0, 200, 100});
  WorkGuards& guards = host->work_guards();
  std::unique_ptr<WorkGuard> elsewhere;
  std::thread([&] { elsewhere = guards.HoldSessionEnd(form->Handle(), "x"); }).join();
  EXPECT_EQ(elsewhere, nullptr) << "a window of another thread";
  EXPECT_EQ(guards.HoldSessionEnd(0, "x"), nullptr) << "no window";
  auto awake = guards.KeepAwake();
  ASSERT_NE(awake, nullptr);
  // On the window's own thread the system takes it (Wine only notes the call).
  auto held = guards.HoldSessionEnd(form->Handle(), "Writing firmware");
  awake.reset();
  held.reset();
}

}  // namespace
}  // namespace halvex::platform
