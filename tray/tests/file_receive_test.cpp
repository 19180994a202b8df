// The file receive actions on a virtual PC's files: folders and files under the Desktop, names that
// would leave it, taken names, cut files, and the transfer window's gauge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/memory_files.h"
#include "platform/tests/virtual_pc_fixture.h"
#include "platform/ui_gauge.h"
#include "platform/utf8.h"
#include "platform/virtual/pc/virtual_paths.h"
#include "tray/FILEThread_messages.h"
#include "tray/Transfer_desktop_names.h"
#include "tray/Transfer_receiver.h"

namespace halvex::tray {
namespace {

constexpr const char* kDesktop = "C:\\Users\\User\\Desktop";

// The window as the user sees it: memo lines, a gauge that stops at its maximum, open or closed.
struct RecordingWindow : ReceiveWindowPort {
  void ShowEntry(const std::string& path, int32_t gauge_max) override {
    memo = {path};
    gauge.SetMaxValue(gauge_max);
    gauge.SetProgress(0);
    visible = true;
  }
  void AdvanceGauge() override { gauge.SetProgress(gauge.Progress() + 1); }
  void AddNote(const std::string& note) override {
    memo.push_back(note);
    notes.push_back(note);
  }
  void CloseWindow() override {
    if (visible) ++closes;
    visible = false;
  }
  std::vector<std::string> memo;
  std::vector<std::string> notes;  // every note, also those a later entry's line replaced
  platform::GaugeValues gauge;
  bool visible = false;
  int closes = 0;
};

class FileReceive : public ::testing::Test {
 protected:
  FileReceive() { receiver.SetDesktopDir(kDesktop); }

  void Start(uint32_t size, const std::u16string& name) { receiver.FileStart(EncodeFileStart(size, name)); }
  void Data(const std::string& bytes) {
    std::vector<uint8_t> m = {code::kFileData, static_cast<uint8_t>(bytes.size() >> 8),
                              static_cast<uint8_t>(bytes.size())};
    m.insert(m.end(), bytes.begin(), bytes.end());
    receiver.FileData(m);
  }
  void Receive(const std::u16string& name, const std::string& content) {
    Start(static_cast<uint32_t>(content.size()), name);
    Data(content);
    receiver.FileEnd();
  }
  std::string Read(const std::string& path) {
    std::string content;
    return platform::ReadWholeFile(files(), path, &content) ? content : "<none>";
  }
  platform::Files& files() { return pc.pc->files(); }
  std::string Desktop(const std::string& rest) { return std::string(kDesktop) + "\\" + rest; }
  // Every file and folder on the PC's drive, as host paths relative to the root.
  std::vector<std::string> Tree() {
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(pc.folder.path() / "C"))
      all.push_back(std::filesystem::relative(entry.path(), pc.folder.path()).generic_string());
    std::sort(all.begin(), all.end());
    return all;
  }

  platform::testing::VirtualPcFixture pc{"file-rx"};
  RecordingWindow window;
  FileReception receiver{pc.pc->files(), window};
};

TEST_F(FileReceive, FoldersWithTheirParentsThenFilesInThem) {
  Start(0, u"F\\S\\T\\");
  EXPECT_TRUE(files().IsFolder(Desktop("F\\S\\T")));
  EXPECT_FALSE(receiver.Receiving());
  EXPECT_EQ(window.memo, std::vector<std::string>{Desktop("F\\S\\T\\")});
  EXPECT_TRUE(window.visible);
  Receive(u"F\\S\\x.txt", "hello");
  EXPECT_EQ(Read(Desktop("F\\S\\x.txt")), "hello");
  Receive(u"F\\\u00e9t\u00e9 \u65e5\u672c.bin", std::string("\0\1\2", 3));
  EXPECT_EQ(Read(Desktop("F\\\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.bin")), std::string("\0\1\2", 3));
  // An empty file arrives as an empty file.
  Receive(u"empty", "");
  EXPECT_EQ(Read(Desktop("empty")), "");
}

TEST_F(FileReceive, NamesThatWouldLeaveTheDesktopCreateNothing) {
  std::vector<std::string> before = Tree();
  for (std::u16string name : {u"..\\x.txt", u"\\x", u"C:x", u"F\\..\\..\\x", u"../x", u"/x", u"F\\... \\x",
                              u"x.txt:stream", u"CON", u"F\\nul.txt", u"..\\", u"\\\\server\\share\\x",
                              u"F\\ctl\u0007.txt", u"\u202etxt.exe", u"COM\u00b2", u"a?.txt"}) {
    window.memo.clear();
    Start(100000, name);
    Data("data");
    receiver.FileEnd();
    EXPECT_FALSE(receiver.Receiving());
    ASSERT_EQ(window.memo.size(), 2u) << "no refusal told for a name";
    EXPECT_EQ(window.memo[1].rfind("Refused: ", 0), 0u) << window.memo[1];
    EXPECT_EQ(window.gauge.Progress(), 1);  // the gauge runs as usual
  }
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(ResolveDesktopName(u"F\\..x\\a.b").relative, "F\\..x\\a.b");
  EXPECT_EQ(ResolveDesktopName(u"com10").refusal, NameRefusal::kNone);
  EXPECT_EQ(ResolveDesktopName(u"COM1.txt").refusal, NameRefusal::kDeviceName);
}

TEST_F(FileReceive, ATakenNameIsWrittenBesideItAndFoldersMerge) {
  Receive(u"F\\", "");
  Receive(u"F\\a.txt", "first");
  Receive(u"F\\", "");
  Receive(u"F\\a.txt", "second");
  Receive(u"F\\a.txt", "third");
  Receive(u"F\\.profile", "dot");
  Receive(u"F\\.profile", "dot2");
  EXPECT_EQ(Read(Desktop("F\\a.txt")), "first");
  EXPECT_EQ(Read(Desktop("F\\a (2).txt")), "second");
  EXPECT_EQ(Read(Desktop("F\\a (3).txt")), "third");
  EXPECT_EQ(Read(Desktop("F\\.profile (2)")), "dot2");
  EXPECT_EQ(window.memo[0], Desktop("F\\.profile (2)"));
  // A file named like an existing folder goes beside it too.
  Receive(u"F", "file");
  EXPECT_EQ(Read(Desktop("F (2)")), "file");
  EXPECT_EQ(NumberedName("C:\\a.b\\c", 2), "C:\\a.b\\c (2)");
}

TEST_F(FileReceive, ACutFileIsRemoved) {
  // Cancelled in the middle, the link dropped, the program closing, a size that does not match, a
  // FileStart before the previous file's FileEnd.
  Start(10, u"cancelled.bin");
  Data("12345");
  receiver.TransferCancelled();
  EXPECT_FALSE(files().Exists(Desktop("cancelled.bin")));
  EXPECT_EQ(window.closes, 1);

  Start(10, u"dropped.bin");
  Data("12345");
  receiver.DiscardPartial();
  EXPECT_FALSE(files().Exists(Desktop("dropped.bin")));

  Start(10, u"short.bin");
  Data("12345");
  receiver.FileEnd();
  EXPECT_FALSE(files().Exists(Desktop("short.bin")));
  EXPECT_NE(window.memo.back().find("size does not match"), std::string::npos);

  Start(10, u"unended.bin");
  Data("12345");
  window.notes.clear();
  Start(3, u"next.bin");
  EXPECT_FALSE(files().Exists(Desktop("unended.bin")));
  EXPECT_EQ(window.notes,
            std::vector<std::string>{"Removed, not received completely: " + Desktop("unended.bin")});
  Data("abc");
  receiver.FileEnd();
  EXPECT_EQ(Read(Desktop("next.bin")), "abc");

  // The same file starting over (its sender goes again): the cut start goes without a note.
  Start(10, u"again.bin");
  Data("12345");
  window.notes.clear();
  Start(3, u"again.bin");
  Data("abc");
  receiver.FileEnd();
  EXPECT_EQ(Read(Desktop("again.bin")), "abc");
  EXPECT_TRUE(window.notes.empty());

  {
    FileReception closing(files(), window);
    closing.SetDesktopDir(kDesktop);
    closing.FileStart(EncodeFileStart(10, u"closing.bin"));
    closing.FileData(std::vector<uint8_t>{code::kFileData, 0, 1, 'x'});
  }
  EXPECT_FALSE(files().Exists(Desktop("closing.bin")));
}

// Files counted as the receiver asks after them; past a budget every name is taken, so a search that
// tries every number fails at once instead of running for minutes.
class CountingFiles : public fuzzing::MemoryFiles {
 public:
  explicit CountingFiles(size_t budget) : budget_(budget) {}
  std::unique_ptr<platform::File> Open(const std::string& path, platform::OpenMode mode,
                                       uint32_t* error = nullptr) override {
    if (++calls > budget_) {
      if (error) *error = platform::win_error::kAccessDenied;
      return nullptr;
    }
    return MemoryFiles::Open(path, mode, error);
  }
  bool Exists(const std::string& path) override { return ++calls > budget_ || MemoryFiles::Exists(path); }
  size_t calls = 0;

 private:
  size_t budget_;
};

// Thousands of files of one name: each finds its free "(n)" name in a few tries, not one try for every
// name taken before it; a file that starts over takes back the name its cut start gave up.
TEST_F(FileReceive, TheFreeNameSearchIsLinearInTheFilesOfOneName) {
  constexpr int kFiles = 3000;
  CountingFiles counted(4 * kFiles);
  FileReception on_counted(counted, window);
  on_counted.SetDesktopDir(kDesktop);
  for (int i = 0; i < kFiles; ++i) {
    on_counted.FileStart(EncodeFileStart(1, u"same.txt"));
    on_counted.FileData(std::vector<uint8_t>{code::kFileData, 0, 1, 'x'});
    on_counted.FileEnd();
  }
  EXPECT_LE(counted.calls, 3u * kFiles);
  EXPECT_TRUE(counted.Exists(Desktop("same (3000).txt")));
  on_counted.FileStart(EncodeFileStart(2, u"same.txt"));
  on_counted.FileData(std::vector<uint8_t>{code::kFileData, 0, 1, 'x'});
  on_counted.FileStart(EncodeFileStart(2, u"same.txt"));  // the sender starts it over
  on_counted.FileData(std::vector<uint8_t>{code::kFileData, 0, 2, 'x', 'y'});
  on_counted.FileEnd();
  EXPECT_TRUE(counted.Exists(Desktop("same (3001).txt")));
  EXPECT_FALSE(counted.Exists(Desktop("same (3002).txt")));
  // The user removed the first one: the next file of that name takes it.
  counted.Delete(Desktop("same.txt"));
  on_counted.FileStart(EncodeFileStart(0, u"same.txt"));
  on_counted.FileEnd();
  EXPECT_TRUE(counted.Exists(Desktop("same.txt")));
  EXPECT_FALSE(counted.Exists(Desktop("same (3002).txt")));
}

// A folder whose name an existing file has, and paths past MAX_PATH: the first is told once, with
// nothing in it saved and nothing told again; the long ones arrive.
TEST_F(FileReceive, AFolderThatCannotBeMadeIsToldOnceAndLongPathsArrive) {
  Receive(u"F", "a file named like the folder to come");
  window.notes.clear();
  Receive(u"F\\", "");
  Receive(u"F\\S\\", "");
  Receive(u"F\\S\\x.txt", "x");
  Receive(u"F\\y.txt", "y");
  EXPECT_EQ(window.notes,
            std::vector<std::string>{"Not saved, nor anything in it: the folder " + Desktop("F\\") +
                                     " could not be made (a file there may have its name)."});
  EXPECT_EQ(Read(Desktop("F")), "a file named like the folder to come");
  Receive(u"G\\z.txt", "z");  // a folder not named before comes with its file
  EXPECT_EQ(Read(Desktop("G\\z.txt")), "z");

  // 24 + 1 + 150 + 1 + 100 characters: past MAX_PATH, which a path without the long-path form may not reach.
  const std::u16string deep = std::u16string(150, u'd') + u"\\" + std::u16string(100, u'e') + u".txt";
  Receive(std::u16string(150, u'd') + u"\\", "");
  Receive(deep, "deep");
  EXPECT_EQ(Read(Desktop(platform::Utf8FromUtf16(deep))), "deep");
  EXPECT_TRUE(
      platform::MapWindowsPath(pc.folder.path(), "C:\\", Desktop(platform::Utf8FromUtf16(deep))).empty());
}

// A peer's FileStart announces the size: what comes beyond it is never written, a file the drive has
// no room for is not begun, and one that cannot be written goes at once. The next good file arrives.
TEST_F(FileReceive, NothingLongerThanAnnouncedAndNothingPastTheDrivesRoom) {
  Start(10, u"grows.bin");
  Data("12345");
  Data("678901");  // one byte more than announced
  EXPECT_FALSE(receiver.Receiving());
  EXPECT_FALSE(files().Exists(Desktop("grows.bin")));
  EXPECT_EQ(window.notes.back(), "Removed, more came than its announced size: " + Desktop("grows.bin"));
  Data(std::string(60000, 'x'));  // the rest is dropped
  receiver.FileEnd();
  EXPECT_FALSE(files().Exists(Desktop("grows.bin")));
  Receive(u"next.txt", "good");
  EXPECT_EQ(Read(Desktop("next.txt")), "good");

  // A C: with 64 KiB free: a file announced bigger is not begun; one whose writes fill the drive
  // (another program took the room) is removed at the first failed write, giving its room back.
  platform::testing::TempFolder root("file-rx-full");
  platform::VirtualPcConfig config;
  config.root = root.path();
  config.system_drive_free_kib = 64;
  platform::VirtualPc small(config);
  RecordingWindow small_window;
  FileReception on_small(small.files(), small_window);
  on_small.SetDesktopDir(kDesktop);
  on_small.FileStart(EncodeFileStart(65537, u"big.bin"));
  EXPECT_FALSE(on_small.Receiving());
  EXPECT_FALSE(small.files().Exists(Desktop("big.bin")));
  EXPECT_EQ(small_window.notes,
            std::vector<std::string>{"Not saved: the disk has no room for its 65537 bytes."});
  auto other = small.files().Open("C:\\other.bin", platform::OpenMode::kCreateAlways);
  on_small.FileStart(EncodeFileStart(60000, u"fills.bin"));
  ASSERT_TRUE(on_small.Receiving());
  ASSERT_TRUE(other->WriteAt(0, std::string(10000, 'o').data(), 10000));
  std::string block(30000, 'f');
  std::vector<uint8_t> data = {code::kFileData, 30000 >> 8, 30000 & 0xFF};
  data.insert(data.end(), block.begin(), block.end());
  on_small.FileData(data);
  EXPECT_TRUE(on_small.Receiving());
  on_small.FileData(data);  // 70000 bytes would not fit
  EXPECT_FALSE(on_small.Receiving());
  EXPECT_FALSE(small.files().Exists(Desktop("fills.bin")));
  EXPECT_EQ(small_window.notes.back(), "Removed, it could not be written: " + Desktop("fills.bin"));
  uint64_t free_bytes = 0;
  ASSERT_TRUE(small.files().FreeSpace(kDesktop, &free_bytes));
  EXPECT_EQ(free_bytes, 65536u - 10000u);
}

// A receiver killed in the middle of a file cannot remove it; the next start does, from the note the
// journal kept, when it is still the file the receiver created. A note that names anything outside the
// Desktop, or a name the receiver does not give, is only forgotten.
TEST_F(FileReceive, TheNextStartRemovesAFileACrashCutShort) {
  ReceiveJournal journal(pc.pc->registry(), files());
  FileReception noted(files(), window, &journal);
  noted.SetDesktopDir(kDesktop);
  auto note = [&] {
    std::string value = "<none>";
    if (auto key =
            pc.pc->registry().OpenKey(platform::RegistryRoot::kCurrentUser, "SOFTWARE\\Halvex\\", false))
      key->ReadUnicodeString(ReceiveJournal::kValueName, &value);
    return value;
  };
  noted.FileStart(EncodeFileStart(3, u"whole.txt"));
  noted.FileData(std::vector<uint8_t>{code::kFileData, 0, 3, 'a', 'b', 'c'});
  EXPECT_EQ(note(), Desktop("whole.txt"));
  noted.FileEnd();
  EXPECT_EQ(note(), "<none>");

  // A run that was killed in the middle of cut.bin left its note and the file (closed by the system).
  ASSERT_TRUE(files().Open(Desktop("cut.bin"), platform::OpenMode::kCreateAlways));
  platform::FileId cut_id;
  ASSERT_TRUE(files().GetFileId(Desktop("cut.bin"), &cut_id));
  journal.Begin(Desktop("cut.bin"), cut_id);
  ReceiveJournal(pc.pc->registry(), files()).RemoveLeftover(kDesktop);  // as the next run does at its start
  EXPECT_FALSE(files().Exists(Desktop("cut.bin")));
  EXPECT_EQ(Read(Desktop("whole.txt")), "abc");
  EXPECT_EQ(note(), "<none>");

  // Between the crash and the next start the user put another file by that name there: it stays.
  ASSERT_TRUE(files().Open(Desktop("mine.bin"), platform::OpenMode::kCreateAlways));
  ASSERT_TRUE(files().GetFileId(Desktop("mine.bin"), &cut_id));
  journal.Begin(Desktop("mine.bin"), cut_id);
  ASSERT_TRUE(files().Open(Desktop("replacement.bin"), platform::OpenMode::kCreateAlways));
  std::filesystem::rename(pc.pc->HostPath(Desktop("replacement.bin")), pc.pc->HostPath(Desktop("mine.bin")));
  journal.RemoveLeftover(kDesktop);
  EXPECT_TRUE(files().Exists(Desktop("mine.bin")));
  EXPECT_EQ(note(), "<none>");

  for (const std::string& elsewhere :
       {std::string("C:\\Users\\User\\kept.txt"), Desktop("..\\kept.txt"), Desktop("kept.txt.")}) {
    ASSERT_TRUE(files().Open("C:\\Users\\User\\kept.txt", platform::OpenMode::kCreateAlways));
    ASSERT_TRUE(files().Open(Desktop("kept.txt"), platform::OpenMode::kCreateAlways));
    platform::FileId id;
    ASSERT_TRUE(files().GetFileId(elsewhere, &id));
    journal.Begin(elsewhere, id);
    journal.RemoveLeftover(kDesktop);
    EXPECT_TRUE(files().Exists("C:\\Users\\User\\kept.txt")) << elsewhere;
    EXPECT_TRUE(files().Exists(Desktop("kept.txt"))) << elsewhere;
    EXPECT_EQ(note(), "<none>");
  }
}

TEST_F(FileReceive, CancelAfterFileEndKeepsTheFileAndClosesTheWindow) {
  Receive(u"kept.txt", "whole");
  receiver.TransferCancelled();
  EXPECT_EQ(Read(Desktop("kept.txt")), "whole");
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(window.closes, 1);
}

TEST_F(FileReceive, GaugeCountsWholeBlocksAndStopsAtItsMaximum) {
  struct Case {
    uint32_t size;
    int data_messages;
    int32_t max, progress;
  };
  for (const Case& c :
       {Case{100000, 2, 1, 1}, Case{65535, 1, 0, 0}, Case{65536, 2, 1, 1}, Case{0x00FFFFFF, 257, 255, 255}}) {
    Start(c.size, u"g.bin");
    EXPECT_EQ(window.gauge.MaxValue(), c.max) << c.size;
    for (int i = 0; i < c.data_messages; ++i) Data("");
    EXPECT_EQ(window.gauge.Progress(), c.progress) << c.size;
    receiver.TransferCancelled();
  }
}

TEST_F(FileReceive, WithoutADesktopNothingIsWritten) {
  FileReception nowhere(files(), window);
  std::vector<std::string> before = Tree();
  nowhere.FileStart(EncodeFileStart(1, u"x"));
  EXPECT_FALSE(nowhere.Receiving());
  EXPECT_EQ(Tree(), before);
}

}  // namespace
}  // namespace halvex::tray
