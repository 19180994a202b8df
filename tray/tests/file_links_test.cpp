// Junctions and symbolic links (reparse points) on either side of a transfer: the receiver writes
// nothing through one under the Desktop, and the sender's walk follows none (a link back up the tree
// is a loop; one to a drive's root is the whole drive).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/tests/virtual_pc_fixture.h"
#include "tray/FILEThread_finder.h"
#include "tray/FILEThread_messages.h"
#include "tray/Transfer_receiver.h"

namespace halvex::tray {
namespace {

constexpr const char* kDesktop = "C:\\Users\\User\\Desktop";

std::string OnDesktop(const char* rest) {
  std::string path = kDesktop;
  path += '\\';
  path += rest;
  return path;
}

struct NotesWindow : ReceiveWindowPort {
  void ShowEntry(const std::string&, int32_t) override {}
  void AdvanceGauge() override {}
  void AddNote(const std::string& note) override { notes.push_back(note); }
  void CloseWindow() override {}
  std::vector<std::string> notes;
};

class FileLinks : public ::testing::Test {
 protected:
  // A link at `windows_path` to the host folder of `target` (a Windows path), as a junction would be;
  // false on a host that makes none (the virtual PC under Wine, which has no symbolic links).
  bool Link(const std::string& windows_path, const std::string& target) {
    std::error_code error;
    std::filesystem::create_directory_symlink(pc.pc->HostPath(target), pc.pc->HostPath(windows_path), error);
    return !error;
  }
  platform::Files& files() { return pc.pc->files(); }

  platform::testing::VirtualPcFixture pc{"file-links"};
};

TEST_F(FileLinks, TheReceiverWritesNothingThroughALinkUnderTheDesktop) {
  files().CreateFolders("C:\\Windows\\System32\\");
  if (!Link(OnDesktop("Shortcut"), "C:\\Windows")) GTEST_SKIP() << "the host makes no links";
  uint32_t attributes = 0;
  ASSERT_TRUE(files().GetAttributes(OnDesktop("Shortcut"), &attributes));
  EXPECT_EQ(attributes & (platform::file_attribute::kReparsePoint | platform::file_attribute::kDirectory),
            platform::file_attribute::kReparsePoint | platform::file_attribute::kDirectory);
  NotesWindow window;
  FileReception receiver(files(), window);
  receiver.SetDesktopDir(kDesktop);
  for (std::u16string name : {u"Shortcut\\evil.dll", u"shortcut\\System32\\evil.dll", u"Shortcut\\New\\"}) {
    receiver.FileStart(EncodeFileStart(1, name));
    receiver.FileData(std::vector<uint8_t>{code::kFileData, 0, 1, 'x'});
    receiver.FileEnd();
  }
  std::vector<platform::FolderEntry> entries;
  ASSERT_TRUE(files().ListFolder("C:\\Windows", &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "System32");
  ASSERT_TRUE(files().ListFolder("C:\\Windows\\System32", &entries));
  EXPECT_TRUE(entries.empty());
  ASSERT_EQ(window.notes.size(), 3u);
  EXPECT_EQ(window.notes[0],
            "Not saved: " + OnDesktop("Shortcut") + " is a link that may lead out of the Desktop folder.");
  // The next good file arrives.
  receiver.FileStart(EncodeFileStart(1, u"good.txt"));
  receiver.FileData(std::vector<uint8_t>{code::kFileData, 0, 1, 'x'});
  receiver.FileEnd();
  EXPECT_TRUE(files().Exists(OnDesktop("good.txt")));
}

TEST_F(FileLinks, TheSendersWalkFollowsNoLinkAndALinkToADriveIsTheWholeDrive) {
  files().CreateFolders("C:\\data\\T\\Sub\\");
  files().Open("C:\\data\\T\\Sub\\a.txt", platform::OpenMode::kCreateNew);
  if (!Link("C:\\data\\T\\Sub\\Loop", "C:\\data\\T")) GTEST_SKIP() << "the host makes no links";
  ASSERT_TRUE(Link("C:\\data\\T\\Everything", "C:\\"));
  ASSERT_TRUE(Link("C:\\data\\Root", "C:\\"));
  DropPlan plan = PlanDrop(files(), {"C:\\data\\T", "C:\\data\\Root"});
  std::vector<std::string> names;
  for (const QueuedEntry& entry : plan.entries) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"T\\", "T\\Sub\\", "T\\Sub\\a.txt"}));
  std::vector<std::string> refused;
  for (const DropRefusal& refusal : plan.refused) refused.push_back(refusal.path + ": " + refusal.reason);
  std::sort(refused.begin(), refused.end());
  EXPECT_EQ(refused, (std::vector<std::string>{
                         "C:\\data\\Root: it leads to a whole drive, which is not sent",
                         "C:\\data\\T\\Everything\\: it is a link to another folder",
                         "C:\\data\\T\\Sub\\Loop\\: it is a link to another folder",
                     }));
  EXPECT_TRUE(files().IsDriveRoot("C:\\"));
  EXPECT_FALSE(files().IsDriveRoot("C:\\data"));
}

}  // namespace
}  // namespace halvex::tray
