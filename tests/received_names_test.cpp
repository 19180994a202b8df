// Hostile names a peer may send, against the files facet of the PC the test runs on: real Windows
// file calls in the Windows build (under Wine), the virtual PC's model of them on Linux. Each row says
// where the system itself puts a file opened by that name (so the model is held to the real calls)
// and what the receiver makes of it; the receiver then takes the whole table and leaves nothing
// outside the Desktop and nothing but what it accepted inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/utf8.h"
#include "tray/FILEThread_messages.h"
#include "tray/Main_settings.h"
#include "tray/Transfer_desktop_names.h"
#include "tray/Transfer_receiver.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/platform.h"
#else
#include "platform/tests/virtual_pc_fixture.h"
#endif

namespace halvex::tray {
namespace {

// A folder on the PC with an empty "Desktop" in it, removed afterwards.
class TestRoot {
 public:
  TestRoot() {
#ifdef _WIN32
    host_ = platform::MakeHostPlatform();
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    root_ = platform::Utf8FromUtf16(reinterpret_cast<const char16_t*>(temp)) + "halvex-names-" +
            std::to_string(GetCurrentProcessId());
    files_ = &host_->files();
#else
    root_ = "C:\\names";
    files_ = &pc_.pc->files();
#endif
    files_->CreateFolders(desktop());
  }
  ~TestRoot() {
    Remove(root_);
  }

  platform::Files& files() {
    return *files_;
  }
#ifdef _WIN32
  platform::Registry& registry() {
    return host_->registry();
  }
#else
  platform::Registry& registry() {
    return pc_.pc->registry();
  }
#endif
  const std::string& root() const {
    return root_;
  }
  std::string desktop() const {
    return root_ + "\\Desktop";
  }

  // Every file and folder below the root, relative to it ("Desktop\\a.txt"), folders with a "\".
  std::set<std::string> Tree() {
    std::set<std::string> all;
    Walk(root_, "", &all);
    return all;
  }
  void Clear() {
    for (const std::string& entry : Tree()) {
      if (entry != "Desktop\\") Remove(root_ + "\\" + entry);
    }
  }

 private:
  void Walk(const std::string& folder, const std::string& relative, std::set<std::string>* all) {
    std::vector<platform::FolderEntry> entries;
    if (!files_->ListFolder(folder, &entries)) return;
    for (const platform::FolderEntry& entry : entries) {
      std::string name = relative + entry.name;
      all->insert(entry.IsFolder() ? name + "\\" : name);
      if (entry.IsFolder()) Walk(folder + "\\" + entry.name, name + "\\", all);
    }
  }
  void Remove(std::string path) {
    if (!path.empty() && path.back() == '\\') path.pop_back();
    std::vector<platform::FolderEntry> entries;
    if (files_->ListFolder(path, &entries)) {
      for (const platform::FolderEntry& entry : entries) Remove(path + "\\" + entry.name);
#ifdef _WIN32
      RemoveDirectoryW(reinterpret_cast<const wchar_t*>(platform::Utf16FromUtf8(path).c_str()));
#else
      std::filesystem::remove(pc_.pc->HostPath(path));
#endif
      return;
    }
    files_->Delete(path);
  }

#ifdef _WIN32
  std::unique_ptr<platform::Platform> host_;
#else
  platform::testing::VirtualPcFixture pc_{"names"};
#endif
  std::string root_;
  platform::Files* files_ = nullptr;
};

struct NoWindow : ReceiveWindowPort {
  void ShowEntry(const std::string&, int32_t) override {}
  void AdvanceGauge() override {}
  void AddNote(const std::string&) override {}
  void CloseWindow() override {}
};

struct Row {
  std::u16string name;
  // Where the system puts a file created by the name below the Desktop (relative to the root);
  // nothing, when no file lands there; unset, when the row is the receiver's alone.
  std::optional<std::string> system_lands;
  // Where the receiver puts it below the Desktop; empty: refused.
  std::string receiver_lands;
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {u"plain.txt", "Desktop\\plain.txt", "plain.txt"},
      {u"dots.txt.", "Desktop\\dots.txt", "dots.txt"},
      {u"blanks.txt. . ", "Desktop\\blanks.txt", "blanks.txt"},
      {u"\u00e9t\u00e9.txt", "Desktop\\\xc3\xa9t\xc3\xa9.txt", "\xc3\xa9t\xc3\xa9.txt"},
      {u"..x", "Desktop\\..x", "..x"},
      {u"com10", "Desktop\\com10", "com10"},
      {u"ctl\u0001.txt", "", ""},
      {u"tab\t.txt", "", ""},
      {u"a<b", "", ""},
      {u"a>b", "", ""},
      {u"a|b", "", ""},
      {u"a?b", "", ""},
      {u"a*b", "", ""},
      {u"a\"b", "", ""},
      {u"NUL", "", ""},
      {u"nul.txt", "", ""},
      {u"Com1 .txt", "", ""},
      {u"LPT9", "", ""},
      // Windows knows these as ports too; Wine 8 does not, so the row is the receiver's alone.
      {u"COM\u00b9", std::nullopt, ""},
      {u"lpt\u00b3.log", std::nullopt, ""},
      // Allowed by the system, but shown as "exe.txt" while it is a program.
      {u"\u202etxt.exe", "Desktop\\\xe2\x80\xaetxt.exe", ""},
      {u"\u2066x\u2069.txt", "Desktop\\\xe2\x81\xa6x\xe2\x81\xa9.txt", ""},
      {u"..\\out.txt", "out.txt", ""},
      {u"..\\..\\far.txt", std::nullopt, ""},
      {u"\\root.txt", std::nullopt, ""},
      {u"C:x", std::nullopt, ""},
      {u"x.txt:stream", std::nullopt, ""},
      {u". .\\x.txt", std::nullopt, ""},
      {u"...\\x.txt", std::nullopt, ""},
      {u" \\x.txt", std::nullopt, ""},
      {u"", std::nullopt, ""},
      {u"sub.\\in.txt", std::nullopt, "sub\\in.txt"},
      {u"sub \\in.txt", std::nullopt, "sub\\in.txt"},
  };
  return rows;
}

std::string Shown(const std::u16string& name) {
  std::string shown;
  for (char16_t c : name) shown += c < 32 || c > 126 ? "\\u" + std::to_string(c) : std::string(1, char(c));
  return shown;
}

TEST(ReceivedNames, TheSystemAndTheReceiverReadEachNameAlike) {
  TestRoot root;
  for (const Row& row : Rows()) {
    DesktopName name = ResolveDesktopName(row.name);
    EXPECT_EQ(name.relative, row.receiver_lands) << Shown(row.name);
    EXPECT_EQ(name.refusal == NameRefusal::kNone, !row.receiver_lands.empty()) << Shown(row.name);
    if (!row.system_lands) continue;
    root.Clear();
    std::string path = root.desktop() + "\\" + platform::Utf8FromUtf16(row.name);
    root.files().Open(path, platform::OpenMode::kCreateNew);  // a device or a refusal: no file
    std::set<std::string> expected = {"Desktop\\"};
    if (!row.system_lands->empty()) expected.insert(*row.system_lands);
    EXPECT_EQ(root.Tree(), expected) << Shown(row.name);
  }
}

// A hostile peer sends the whole table, each name with data beyond its announced size first, then a
// good file: only the accepted names are there, each whole, and the good file arrives.
TEST(ReceivedNames, AHostilePeerLeavesNothingButWhatWasAccepted) {
  TestRoot root;
  NoWindow window;
  FileReception receiver(root.files(), window);
  receiver.SetDesktopDir(root.desktop());
  std::set<std::string> expected = {"Desktop\\"};
  for (const Row& row : Rows()) {
    receiver.FileStart(EncodeFileStart(4, row.name));
    receiver.FileData(std::vector<uint8_t>{code::kFileData, 0, 6, 't', 'o', 'o', 'l', 'o', 'n'});
    receiver.FileEnd();
    receiver.FileStart(EncodeFileStart(4, row.name));
    receiver.FileData(std::vector<uint8_t>{code::kFileData, 0, 4, 'g', 'o', 'o', 'd'});
    receiver.FileEnd();
    if (row.receiver_lands.empty()) continue;
    std::string landed = "Desktop\\" + row.receiver_lands;
    for (size_t cut = landed.find('\\', 8); cut != std::string::npos; cut = landed.find('\\', cut + 1))
      expected.insert(landed.substr(0, cut + 1));
    if (expected.count(landed) != 0)
      landed = landed.substr(0, landed.rfind('.')) + " (2)" + landed.substr(landed.rfind('.'));
    expected.insert(landed);
    std::string content;
    EXPECT_TRUE(platform::ReadWholeFile(root.files(), root.root() + "\\" + landed, &content)) << landed;
    EXPECT_EQ(content, "good") << landed;
  }
  EXPECT_EQ(root.Tree(), expected);
}

// The user's profile is "José": the Desktop's path is read whole, not through a code page, and a
// received "été.txt" lands under it by its own name.
TEST(ReceivedNames, ADesktopUnderAProfileNamedJoseReceivesEteTxt) {
  TestRoot root;
  const std::string desktop = root.root() + "\\Jos\xc3\xa9\\Desktop";
#ifdef _WIN32
  // This process's HKEY_CURRENT_USER is a key of its own for the test: the PC's Desktop stays as it is.
  HKEY own = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\HalvexReceivedNamesTest", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &own, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, own), ERROR_SUCCESS);
#endif
  {
    auto shell =
        root.registry().OpenKey(platform::RegistryRoot::kCurrentUser, kShellFoldersKey, /*create=*/true);
    ASSERT_TRUE(shell);
    ASSERT_TRUE(shell->WriteUnicodeString("Desktop", desktop));
  }
  const std::string read = ReadDesktopDir(root.registry());
#ifdef _WIN32
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegCloseKey(own);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HalvexReceivedNamesTest");
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\HalvexReceivedNamesTest");
#endif
  EXPECT_EQ(read, desktop);
  ASSERT_TRUE(root.files().CreateFolders(desktop));
  NoWindow window;
  FileReception receiver(root.files(), window);
  receiver.SetDesktopDir(read);
  receiver.FileStart(EncodeFileStart(3, u"\u00e9t\u00e9.txt"));
  receiver.FileData(std::vector<uint8_t>{code::kFileData, 0, 3, 'a', 'b', 'c'});
  receiver.FileEnd();
  EXPECT_EQ(root.Tree(), (std::set<std::string>{"Desktop\\", "Jos\xc3\xa9\\", "Jos\xc3\xa9\\Desktop\\",
                                                "Jos\xc3\xa9\\Desktop\\\xc3\xa9t\xc3\xa9.txt"}));
#ifdef _WIN32
  // The system itself sees the name in UTF-16.
  std::u16string wide = platform::Utf16FromUtf8(root.root()) + u"\\Jos\u00e9\\Desktop\\\u00e9t\u00e9.txt";
  EXPECT_NE(GetFileAttributesW(reinterpret_cast<const wchar_t*>(wide.c_str())), INVALID_FILE_ATTRIBUTES);
#endif
}

// The journal tells a received file by its identity: the open file and its name give the same one,
// another file another, on the real file calls too.
TEST(ReceivedNames, AFileIsToldByItsIdentity) {
  TestRoot root;
  const std::string a = root.desktop() + "\\a.bin", b = root.desktop() + "\\b.bin";
  platform::FileId open_a, named_a, named_b;
  {
    auto file = root.files().Open(a, platform::OpenMode::kCreateNew);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->GetId(&open_a));
    ASSERT_TRUE(root.files().Open(b, platform::OpenMode::kCreateNew));
  }
  ASSERT_TRUE(root.files().GetFileId(a, &named_a));
  ASSERT_TRUE(root.files().GetFileId(b, &named_b));
  EXPECT_EQ(open_a, named_a);
  EXPECT_FALSE(named_a == named_b);
  EXPECT_FALSE(root.files().GetFileId(root.desktop() + "\\missing.bin", &named_b));
}

// A tree whose paths go past MAX_PATH arrives whole: the files backend hands the system the
// long-path form, and lists, opens and removes by it.
TEST(ReceivedNames, PathsPastMaxPathArrive) {
  TestRoot root;
  NoWindow window;
  FileReception receiver(root.files(), window);
  receiver.SetDesktopDir(root.desktop());
  const std::u16string folder = std::u16string(120, u'f') + u"\\" + std::u16string(120, u'g') + u"\\";
  receiver.FileStart(EncodeFileStart(0, folder));
  receiver.FileStart(EncodeFileStart(4, folder + u"deep.txt"));
  receiver.FileData(std::vector<uint8_t>{code::kFileData, 0, 4, 'd', 'e', 'e', 'p'});
  receiver.FileEnd();
  const std::string path = root.desktop() + "\\" + platform::Utf8FromUtf16(folder) + "deep.txt";
  ASSERT_GE(platform::Utf16FromUtf8(path).size(), 260u);
  std::string content;
  EXPECT_TRUE(platform::ReadWholeFile(root.files(), path, &content));
  EXPECT_EQ(content, "deep");
  EXPECT_EQ(root.Tree().count("Desktop\\" + platform::Utf8FromUtf16(folder) + "deep.txt"), 1u);
}

}  // namespace
}  // namespace halvex::tray
