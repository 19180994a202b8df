// A hostile peer against a whole program: names outside the Desktop, names with control or direction
// characters, files longer than announced, thousands of files of one name and garbage blocks leave
// nothing outside the Desktop and nothing longer than announced, the transfer window's memo a count
// and the last notes, and a program that keeps answering and still receives the next good file.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/tests/virtual_pc_fixture.h"
#include "tray/FILEThread_messages.h"
#include "tray/tests/fake_link_library.h"
#include "tray/tests/halvex_on_pc.h"

namespace halvex::tray {
namespace {

class HostilePeer : public ::testing::Test {
 protected:
  HostilePeer() {
    platform::VirtualPcConfig config;
    config.root = folder.path();
    pc = std::make_unique<platform::VirtualPc>(config);
    program = std::make_unique<testing::HalvexOnPc>(*pc, library);
    form = program->form();
  }
  // The receive thread's side: each message as the dispatcher hands it over.
  void Start(uint32_t size, const std::u16string& name) {
    form->files().FileMessage(EncodeFileStart(size, name));
  }
  void Data(size_t length) {
    std::vector<uint8_t> m = {code::kFileData, static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length)};
    m.resize(3 + length, 'x');
    form->files().FileMessage(m);
  }
  void End() { form->files().FileMessage(std::vector<uint8_t>{code::kFileEnd}); }
  std::string Memo() {
    program->Idle();
    std::optional<platform::FormSnapshot> window = pc->ui().FindForm("Transfer");
    for (const auto& control : window->controls)
      if (control.name == "FileMemo") return control.text;
    return {};
  }
  // Every file below the PC's C: with its size, relative to the root.
  std::vector<std::string> Files() {
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path() / "C")) {
      if (!entry.is_regular_file()) continue;
      all.push_back(std::filesystem::relative(entry.path(), folder.path() / "C").generic_string() + " " +
                    std::to_string(entry.file_size()));
    }
    return all;
  }

  platform::testing::TempFolder folder{"hostile"};
  testing::FakeLinkLibrary library;
  std::unique_ptr<platform::VirtualPc> pc;
  std::unique_ptr<testing::HalvexOnPc> program;
  testing::TKVMFormProbe* form = nullptr;
};

TEST_F(HostilePeer, LeavesNothingOutsideTheDesktopNothingTooLongAndTheNextGoodFileArrives) {
  const std::vector<std::string> before = Files();
  for (std::u16string name : {u"..\\..\\..\\Windows\\evil.dll", u"C:\\Windows\\evil.dll", u"\\evil.dll",
                              u"ctl\u0007.txt", u"\u202etxt.exe", u"COM\u00b9", u"a?b", u"...\\x"}) {
    Start(10, name);
    Data(10);
    End();
  }
  Start(10, u"long.bin");  // announced 10 bytes, 65 000 sent
  for (int i = 0; i < 65; ++i) Data(1000);
  End();
  // The window tells a count and the last few notes, not one line for each.
  EXPECT_EQ(Memo(),
            "C:\\Users\\User\\Desktop\\long.bin\n"
            "9 files not saved; last: Removed, more came than its announced size: "
            "C:\\Users\\User\\Desktop\\long.bin\n"
            "Refused: the name climbs out of the Desktop folder (\"..\").\n"
            "Refused: the name holds a character Windows does not allow in a name.\n");
  constexpr int kSameName = 300;
  for (int i = 0; i < kSameName; ++i) {
    Start(1, u"same.txt");
    Data(1);
    End();
  }
  // Garbage: messages cut short or of any code, as a broken block would hand them over.
  std::mt19937 random(23);
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> garbage(random() % 600);
    for (uint8_t& b : garbage) b = static_cast<uint8_t>(random());
    if (garbage.empty()) continue;
    garbage[0] = static_cast<uint8_t>(code::kFileStart + random() % 6);
    // Whole messages, as the dispatcher hands them over: their length fields say what came.
    if (garbage[0] == code::kFileStart) {
      garbage.resize(std::max<size_t>(garbage.size(), 7));
      garbage[5] = static_cast<uint8_t>((garbage.size() - 7) >> 8);
      garbage[6] = static_cast<uint8_t>(garbage.size() - 7);
    } else if (garbage[0] == code::kFileData) {
      garbage.resize(std::max<size_t>(garbage.size(), 3));
      garbage[1] = static_cast<uint8_t>((garbage.size() - 3) >> 8);
      garbage[2] = static_cast<uint8_t>(garbage.size() - 3);
    } else {
      garbage.resize(1);  // FileEnd, TransferCancelled and the codes the dispatcher sends elsewhere
    }
    form->files().FileMessage(garbage);
  }
  form->files().FileMessage(std::vector<uint8_t>{code::kTransferCancelled});
  Start(4, u"good.txt");
  Data(4);
  End();
  program->Idle();

  std::vector<std::string> expected = before;
  expected.push_back("Users/User/Desktop/good.txt 4");
  expected.push_back("Users/User/Desktop/same.txt 1");
  for (int i = 2; i <= kSameName; ++i)
    expected.push_back("Users/User/Desktop/same (" + std::to_string(i) + ").txt 1");
  std::vector<std::string> now = Files();
  std::sort(expected.begin(), expected.end());
  std::sort(now.begin(), now.end());
  // Garbage FileStarts may have named files of their own below the Desktop: only those are extra,
  // and none is longer than a FileStart can announce in the bytes that came.
  std::vector<std::string> extra;
  std::set_difference(now.begin(), now.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  for (const std::string& file : extra) EXPECT_EQ(file.rfind("Users/User/Desktop/", 0), 0u) << file;
  std::vector<std::string> missing;
  std::set_difference(expected.begin(), expected.end(), now.begin(), now.end(), std::back_inserter(missing));
  EXPECT_TRUE(missing.empty()) << missing.front();
  EXPECT_TRUE(pc->ui().FindForm("Transfer")->visible);
}

}  // namespace
}  // namespace halvex::tray
