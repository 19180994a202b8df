// What the virtual PC gives file and clipboard transfer: folder listings and creation, exclusive
// creation, UTF-8 names, clipboard change events on the UI thread, the transfer window's controls,
// file drops, and the control commands that drive them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/tests/virtual_pc_fixture.h"
#include "platform/utf8.h"
#include "platform/virtual/pc/virtual_pc_control.h"

namespace halvex::platform {
namespace {

using testing::VirtualPcFixture;

// A folder path above the drive's root names no folder on the PC.
TEST(VirtualFolders, NoFolderIsMadeAboveTheDrivesRoot) {
  VirtualPcFixture f;
  EXPECT_FALSE(f.pc->files().CreateFolders("C:\\..\\..\\outside"));
}

// A reader sees another program's write move the file's write time (a FILETIME: 100 ns since 1601).
TEST(VirtualFiles, AnOpenFileTellsItsWriteTimeAsWindowsCountsIt) {
  VirtualPcFixture f;
  auto writer = f.pc->files().Open("C:\\t.bin", OpenMode::kCreateAlways);
  ASSERT_TRUE(writer->WriteAt(0, "a", 1));
  auto reader = f.pc->files().Open("C:\\t.bin", OpenMode::kReadExisting);
  uint64_t before = reader->LastWriteTime();
  auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  uint64_t now =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_1970).count()) * 10000000 +
      116444736000000000ull;
  EXPECT_LT(before > now ? before - now : now - before, 600ull * 10000000) << "within ten minutes of now";
  std::filesystem::path host = f.pc->HostPath("C:\\t.bin");
  std::filesystem::last_write_time(host, std::filesystem::last_write_time(host) + std::chrono::seconds(5));
  EXPECT_EQ(reader->LastWriteTime(), before + 5 * 10000000ull);
}

// Another program holds the clipboard open (hold-clipboard MS): a short hold is waited out, a long one
// fails the call, as on Windows. Marks another program put beside its copy are read with it.
TEST(VirtualClipboard, AShortHoldIsWaitedOutAndMarksAreReadWithTheText) {
  VirtualPcFixture f;
  VirtualClipboard& clipboard = f.pc->clipboard();
  VirtualPcControl control(*f.pc);
  EXPECT_EQ(control.Execute("hold-clipboard 40"), "ok\n");
  EXPECT_TRUE(clipboard.SetText(u"after a short hold"));
  EXPECT_EQ(control.Execute("hold-clipboard 3000"), "ok\n");
  EXPECT_FALSE(clipboard.SetText(u"refused"));
  EXPECT_FALSE(clipboard.Read().opened);
  EXPECT_EQ(control.Execute("hold-clipboard 0"), "ok\n");
  EXPECT_EQ(control.Execute("hold-clipboard soon"), "error hold-clipboard MS (0 to 600000)\n");

  ASSERT_TRUE(clipboard.SetTextWithMarks(u"secret", {false, 0u}));
  ClipboardReading reading = clipboard.Read();
  EXPECT_TRUE(reading.opened);
  EXPECT_EQ(reading.text, u"secret");
  EXPECT_TRUE(reading.marks.Private());
  ASSERT_TRUE(clipboard.SetText(u"plain"));  // a new content has none of the old marks
  EXPECT_FALSE(clipboard.Read().marks.Private());
}

TEST(VirtualClipboard, ChangeEventsReachTheUiThreadAfterRegistrationAndEveryChange) {
  VirtualPcFixture f;
  VirtualPc& pc = *f.pc;
  int events = 0;
  bool on_ui_thread = true;
  // The callback notes on which thread it runs, and one call on a wrong thread is enough to make
  // on_ui_thread false for good.
  pc.clipboard().SetOnChange([&] {
    ++events;
    on_ui_thread = on_ui_thread && pc.ui().IsUiThread();
  });
  pc.ui().ProcessMessages();
  EXPECT_EQ(events, 1);  // the registration's own
  std::thread other([&] { pc.clipboard().SetText(u"from another program"); });
  // After the join the other thread's change has certainly been made, so the message loop below
  // can deliver it.
  other.join();
  pc.clipboard().SetText(u"mine");
  pc.ui().ProcessMessages();
  // One event from the registration and one for each of the two changes, whichever thread made
  // them.
  EXPECT_EQ(events, 3);
  EXPECT_TRUE(on_ui_thread);
  pc.clipboard().SetBusy(true);
  pc.clipboard().SetText(u"refused");  // no change, no event
  pc.clipboard().SetBusy(false);
  // An empty callback ends the registration, so the change that follows is not counted.
  pc.clipboard().SetOnChange({});
  pc.clipboard().SetText(u"after the end");
  pc.ui().ProcessMessages();
  EXPECT_EQ(events, 3);
}

TEST(VirtualUiControls, TransferWindowControlsAndDropsThroughTheControlCommands) {
  VirtualPcFixture f;
  VirtualPc& pc = *f.pc;
  VirtualPcControl control(pc);
  auto form = pc.ui().CreateForm("Transfer", "Transfer", {0, 0, 300, 170});
  form->SetClientSize(288, 136);
  Memo& memo = form->AddMemo("FileMemo", {0, 0, 288, 20}, MemoLook{});
  Gauge& gauge = form->AddGauge("TFSCPS", {0, 40, 288, 20});
  Animation& animation = form->AddFileCopyAnimation("Animate1", {0, 60, 288, 60});
  auto list_form = pc.ui().CreateForm("FileForm", "File Transfer", {0, 0, 300, 300});
  ListView& list = list_form->AddReportList("FileList", {0, 0, 300, 300}, {"name", "size"});
  memo.AppendLine("C:\\Users\\User\\Desktop\\a \"b\".txt");
  gauge.SetMaxValue(4);
  gauge.SetProgress(1);
  EXPECT_TRUE(animation.Available());
  animation.SetActive(true);
  list.AddItem("F\\");
  list.AddItem("C:\\d\\F\\x", {"3"});
  list.DeleteItem(0);
  list.DeleteItem(5);
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Caption(0), "C:\\d\\F\\x");
  EXPECT_EQ(control.Execute("form Transfer"),
            "form name=Transfer visible=0 caption=Transfer left=0 top=0 width=288 height=136 handle=" +
                std::to_string(form->Handle()) +
                "\n"
                "memo name=FileMemo text=\"C:\\\\Users\\\\User\\\\Desktop\\\\a \\\"b\\\".txt\\n\"\n"
                "gauge name=TFSCPS text=25% progress=1 max=4\n"
                "animation name=Animate1 text=file-copy active=1\n"
                "ok\n");
  EXPECT_NE(control.Execute("form FileForm").find("list name=FileList text=\"C:\\\\d\\\\F\\\\x\" items=1\n"),
            std::string::npos);

  // Drops: only on a drop target, each path in double quotes, handled on the UI thread.
  std::vector<std::string> dropped;
  EXPECT_EQ(control.Execute("drop-files Transfer \"C:\\\\x\""),
            "error form Transfer takes no dropped files\n");
  form->SetOnFilesDropped([&](const std::vector<std::string>& paths) { dropped = paths; });
  EXPECT_EQ(control.Execute("drop-files Transfer \"C:\\\\d\\\\F\" \"C:\\\\d\\\\a b.txt\" \"C:\\\\\xc3\xa9\""),
            "ok\n");
  EXPECT_TRUE(dropped.empty());
  pc.ui().ProcessMessages();
  EXPECT_EQ(dropped, (std::vector<std::string>{"C:\\d\\F", "C:\\d\\a b.txt", "C:\\\xc3\xa9"}));
  EXPECT_EQ(control.Execute("drop-files Transfer C:\\x").rfind("error drop-files FORM", 0), 0u);
  EXPECT_EQ(control.Execute("drop-files Transfer \"C:\\\\x"), control.Execute("drop-files Transfer C:\\x"));
  EXPECT_EQ(control.Execute("drop-files Nowhere \"C:\\\\x\""), "error no form Nowhere\n");
  // A line whose arguments are split by other white space (found by the fuzzer): an error, no crash.
  EXPECT_EQ(control.Execute("drop-files \x99\xf5\nk\nl").rfind("error drop-files FORM", 0), 0u);
  EXPECT_EQ(control.Execute("desktop"), "desktop path=\"C:\\\\Users\\\\User\\\\Desktop\"\nok\n");
}

TEST(Utf8, RoundTripsAndReplacesWhatIsNotText) {
  // One character for each length in UTF-8, from one to four bytes; the last is a surrogate pair
  // in UTF-16.
  std::u16string text = u"a\u00e9\u65e5\U0001F600";
  EXPECT_EQ(Utf8FromUtf16(text), "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80");
  EXPECT_EQ(Utf16FromUtf8(Utf8FromUtf16(text)), text);
  // Half a surrogate pair is no character and becomes U+FFFD, whose bytes are EF BF BD.
  EXPECT_EQ(Utf8FromUtf16(std::u16string(1, u'\xD800')), "\xef\xbf\xbd");
  EXPECT_EQ(Utf16FromUtf8("\xc0\xaf"), u"\uFFFD\uFFFD");  // an overlong "/" is no "/"
  // The replacement is made per byte: the two bytes of an unfinished three-byte character give two
  // U+FFFD, not one.
  EXPECT_EQ(Utf16FromUtf8("ab\xe6\x97"), u"ab\uFFFD\uFFFD");
  EXPECT_TRUE(IsUtf8("C:\\\xc3\xa9"));
  EXPECT_FALSE(IsUtf8("C:\\\xe9"));      // a code-page byte
  EXPECT_FALSE(IsUtf8("\xed\xa0\x80"));  // a surrogate
}

}  // namespace
}  // namespace halvex::platform
