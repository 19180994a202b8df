// The win32 facets file and clipboard transfer uses, under Wine: names outside any code page
// round-trip through the wide file calls, folders list and nest, and the clipboard tells of changes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>

#include "platform/platform.h"

namespace halvex::platform {
namespace {

// Only builds the path; CreateFolders makes the folder. The process id keeps test programs running
// at the same time apart, and GetTempPathA ends its result with a backslash, so the name follows
// directly.
std::string TempFolder() {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  return std::string(temp) + "halvex-transfer-test-" + std::to_string(GetCurrentProcessId());
}

// The system sees a UTF-16 name itself, not a code-page guess.
TEST(Win32TransferFiles, ANonAsciiNameReachesTheSystemWhole) {
  auto host = MakeHostPlatform();
  Files& files = host->files();
  const std::string root = TempFolder();
  // "été 日本 Ω" in UTF-8: no single code page holds all of it.
  const std::string folder = root + "\\\xc3\xa9t\xc3\xa9\\\xe6\x97\xa5\xe6\x9c\xac\\";
  const std::string name = folder + "\xce\xa9 data.bin";
  ASSERT_TRUE(files.CreateFolders(folder));
  ASSERT_NE(files.Open(name, OpenMode::kCreateNew), nullptr);
  EXPECT_NE(GetFileAttributesW((L"" + std::wstring(root.begin(), root.end()) +
                                L"\\\u00e9t\u00e9\\\u65e5\u672c\\\u03a9 data.bin")
                                   .c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(files.Delete(name));
  RemoveDirectoryW((std::wstring(root.begin(), root.end()) + L"\\\u00e9t\u00e9\\\u65e5\u672c").c_str());
  RemoveDirectoryW((std::wstring(root.begin(), root.end()) + L"\\\u00e9t\u00e9").c_str());
  RemoveDirectoryA(root.c_str());
}

// A reader sees a write through another handle move the file's write time.
TEST(Win32TransferFiles, AnOpenFileTellsItsWriteTimeAsItMoves) {
  auto host = MakeHostPlatform();
  const std::string name = TempFolder() + "-time.bin";
  auto writer = host->files().Open(name, OpenMode::kCreateAlways);
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->WriteAt(0, "a", 1));
  auto reader = host->files().Open(name, OpenMode::kReadExisting);
  ASSERT_NE(reader, nullptr);
  uint64_t before = reader->LastWriteTime();
  EXPECT_NE(before, 0u);
  HANDLE other = CreateFileA(name.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  uint64_t later = before + 5 * 10000000ull;
  FILETIME stamp{static_cast<DWORD>(later), static_cast<DWORD>(later >> 32)};
  ASSERT_TRUE(SetFileTime(other, nullptr, nullptr, &stamp));
  CloseHandle(other);
  EXPECT_EQ(reader->LastWriteTime(), later);
  writer.reset();
  reader.reset();
  DeleteFileA(name.c_str());
}

// Another program's copy with the registered marks of a password manager, set through the system
// calls: the facet reads the marks with the text.
TEST(Win32TransferClipboard, ReadsThePasswordManagersMarks) {
  auto host = MakeHostPlatform();
  HWND other = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  auto copy = [&](bool exclude, const DWORD* history) {
    ASSERT_TRUE(OpenClipboard(other));
    EmptyClipboard();
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 8);
    std::memcpy(GlobalLock(text), u"pw1", 8);
    GlobalUnlock(text);
    SetClipboardData(CF_UNICODETEXT, text);
    if (exclude) {
      HGLOBAL mark = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DWORD));
      SetClipboardData(RegisterClipboardFormatW(kExcludeFromMonitorFormat), mark);
    }
    if (history) {
      HGLOBAL value = GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
      std::memcpy(GlobalLock(value), history, sizeof(DWORD));
      GlobalUnlock(value);
      SetClipboardData(RegisterClipboardFormatW(kCanIncludeInHistoryFormat), value);
    }
    CloseClipboard();
  };
  const DWORD no = 0, yes = 1;
  struct Case {
    bool exclude;
    const DWORD* history;
    bool is_private;
  };
  for (const Case& c : {Case{true, nullptr, true}, Case{false, &no, true}, Case{false, &yes, false},
                        Case{false, nullptr, false}}) {
    copy(c.exclude, c.history);
    ClipboardReading reading = host->clipboard().Read();
    ASSERT_TRUE(reading.opened);
    EXPECT_EQ(reading.text, u"pw1");
    EXPECT_EQ(reading.marks.Private(), c.is_private) << c.exclude << " " << (c.history ? *c.history : 9);
  }
  DestroyWindow(other);
}

// Another program's thread keeps the clipboard open: a short hold is waited out, a long one is not.
TEST(Win32TransferClipboard, AShortHoldIsWaitedOut) {
  auto host = MakeHostPlatform();
  auto hold = [](DWORD ms) {
    std::promise<void> opened;
    std::thread holder([&opened, ms] {
      HWND window =
          CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
      bool held = OpenClipboard(window);
      opened.set_value();
      Sleep(ms);
      if (held) CloseClipboard();
      DestroyWindow(window);
    });
    opened.get_future().wait();
    return holder;
  };
  std::thread short_hold = hold(40);
  EXPECT_TRUE(host->clipboard().SetText(u"after a short hold"));
  short_hold.join();
  std::thread long_hold = hold(1000);
  EXPECT_FALSE(host->clipboard().Read().opened);
  long_hold.join();
  std::u16string text;
  ASSERT_TRUE(host->clipboard().GetText(&text));
  EXPECT_EQ(text, u"after a short hold");
}

// The transfer window's frame: only the close button, and the client area it was given.
TEST(Win32TransferUi, TheCloseButtonOnlyFrameKeepsTheClientSize) {
  auto host = MakeHostPlatform();
  Ui& ui = host->ui();
  auto form = ui.CreateForm("Transfer", "Transfer", {0, 0, 300, 170});
  form->SetCloseButtonOnly();
  form->SetClientSize(288, 136);
  form->SetOnFilesDropped([](const std::vector<std::string>&) {});
  RECT client{};
  GetClientRect(reinterpret_cast<HWND>(form->Handle()), &client);
  EXPECT_EQ(client.right, 288);
  EXPECT_EQ(client.bottom, 136);
}

}  // namespace
}  // namespace halvex::platform
