// The Windows program Halvex.exe without a cable: it starts, writes its first-start settings, refuses a
// second instance and ends cleanly on a close request.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/windows_process.h"

namespace halvex {
namespace {

using test_support::WindowsPath;
using test_support::WindowsProcess;

std::string ProgramPath() {
  return WindowsPath(HALVEX_PROGRAM);
}

// The text of the message box the process shows, which is then answered "OK"; empty when none came.
std::string AnswerMessageBox(const WindowsProcess& process, DWORD ms) {
  struct Found {
    HWND box = nullptr;
  } found;
  for (DWORD waited = 0; waited < ms && !found.box && process.Wait(0) == STILL_ACTIVE; waited += 100) {
    EnumThreadWindows(
        process.info().dwThreadId,
        [](HWND window, LPARAM param) -> BOOL {
          char name[16] = {};
          GetClassNameA(window, name, sizeof name);
          if (std::string(name) != "#32770" || !IsWindowVisible(window)) return TRUE;
          reinterpret_cast<Found*>(param)->box = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    if (!found.box) Sleep(100);
  }
  if (!found.box) return {};
  wchar_t text[256] = {};
  GetDlgItemTextW(found.box, 0xFFFF, text, 256);  // the box's static text
  PostMessageA(found.box, WM_COMMAND, IDOK, 0);
  std::string narrow;
  for (const wchar_t* c = text; *c; ++c) narrow += static_cast<char>(*c);
  return narrow;
}

DWORD ReadDword(HKEY key, const char* name) {
  DWORD value = 0xFFFFFFFF, size = sizeof value, type = 0;
  RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  return value;
}

// Halvex.exe with 8317TR.dll beside it.
TEST(HalvexProgram, StartsOnceAndWritesItsFirstStartSettings) {
  RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Halvex");
  WindowsProcess first;
  ASSERT_TRUE(first.Start(ProgramPath())) << ProgramPath();
  HKEY key = nullptr;
  for (int i = 0;
       i < 300 && RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Halvex", 0, KEY_READ, &key) != ERROR_SUCCESS;
       ++i)
    Sleep(100);
  ASSERT_NE(key, nullptr);
  // The values follow the key: wait for the last one the program writes.
  for (int i = 0; i < 300 && ReadDword(key, "PIPH") == 0xFFFFFFFF; ++i) Sleep(100);
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(ReadDword(key, "PIPX"), static_cast<DWORD>(width / 4));
  EXPECT_EQ(ReadDword(key, "PIPY"), static_cast<DWORD>(height / 4));
  EXPECT_EQ(ReadDword(key, "PIPW"), static_cast<DWORD>(width / 2));
  EXPECT_EQ(ReadDword(key, "PIPH"), static_cast<DWORD>(height / 2));
  EXPECT_EQ(ReadDword(key, "Mode"), 0u);
  char copyright[32] = {};
  DWORD size = sizeof copyright;
  RegQueryValueExA(key, "CopyRight", nullptr, nullptr, reinterpret_cast<BYTE*>(copyright), &size);
  EXPECT_STREQ(copyright, "Morvane");
  RegCloseKey(key);

  // Another instance runs: the second says so and ends once the user has read it.
  WindowsProcess second;
  ASSERT_TRUE(second.Start(ProgramPath()));
  if (GetEnvironmentVariableA("DISPLAY", nullptr, 0) != 0) {
    EXPECT_EQ(AnswerMessageBox(second, 20000),
              "Halvex is already running on this PC, perhaps in another user's session.");
  }
  EXPECT_EQ(second.Wait(20000), 0u);
  EXPECT_EQ(first.Wait(0), static_cast<DWORD>(STILL_ACTIVE));

  // A close request to the program's windows ends it cleanly. Wine shows a program's windows to other
  // programs only with a display (scripts/test runs the Windows tests under Xvfb).
  if (GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0) return;
  // A shutdown that another program cancels: asked, then told the session goes on, the program stays.
  for (UINT message : {WM_QUERYENDSESSION, WM_ENDSESSION}) {
    EnumThreadWindows(
        first.info().dwThreadId,
        [](HWND window, LPARAM message) -> BOOL {
          DWORD_PTR answer = 0;
          SendMessageTimeoutA(window, static_cast<UINT>(message), FALSE, 0, SMTO_ABORTIFHUNG, 5000, &answer);
          return TRUE;
        },
        static_cast<LPARAM>(message));
  }
  EXPECT_EQ(first.Wait(2000), static_cast<DWORD>(STILL_ACTIVE)) << "ended at a cancelled shutdown";
  int windows = 0;
  for (int i = 0; i < 50 && windows == 0; ++i) {
    EnumThreadWindows(
        first.info().dwThreadId,
        [](HWND window, LPARAM count) -> BOOL {
          ++*reinterpret_cast<int*>(count);
          PostMessageA(window, WM_CLOSE, 0, 0);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    if (windows == 0) Sleep(100);
  }
  EXPECT_GT(windows, 0);
  EXPECT_EQ(first.Wait(20000), 0u);
}

}  // namespace
}  // namespace halvex
