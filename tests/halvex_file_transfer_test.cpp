// Files between two Halvex programs over the halvex-cable daemon, driven as a user would through each
// PC's control socket: a dropped tree arrives under the peer's Desktop with the same names and bytes;
// a cancel or a dropped link in the middle of a file leaves nothing half-written on the receiver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/tests/virtual_pc_fixture.h"
#include "tests/host_files.h"
#include "tests/support/control_socket.h"
#include "tests/support/linked.h"
#include "tests/support/two_programs.h"
#include "tests/support/wait.h"

namespace halvex::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::CableProcess;
using test_support::Control;
using test_support::Eventually;
using test_support::kControlPollMs;
using test_support::TwoPrograms;

// Every file below `folder`, relative, with its content.
std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    std::string name = fs::relative(entry.path(), folder).generic_string();
    files[name] = entry.is_directory() ? "<folder>" : Read(entry.path());
  }
  return files;
}

// The USB 2.0 cost model, and a killed or stopped program noticed after 4 s rather than 10.
const std::vector<std::string> kCostAndDropAfter4s = {"--cost", "--ap-timeout-ms", "4000"};

class HalvexFileTransfer : public ::testing::Test {
 protected:
  // Two programs over the daemon; `cable_options` go to halvex-cable. The link keeps the programs'
  // own AP time-out (10 s) unless a test drops it on purpose (kCostAndDropAfter4s): a shorter one drops the
  // link whenever a host on a loaded machine waits that long for the CPU between two polls (at 4 s a
  // busy sanitizer run cut a tree).
  void Start(const std::vector<std::string>& cable_options = {}) {
    ASSERT_TRUE(cable_.Plug(cable_options, 5000));
    programs_.Launch('A');
    programs_.Launch('B');
    ASSERT_TRUE(Eventually([&] { return Linked(root_a_) && Linked(root_b_); }, 20000, kControlPollMs));
  }
  static bool Linked(const fs::path& root) { return test_support::MenuSaysLinked(Control(root, "menu")); }
  static bool TransferShowing(const fs::path& root) {
    return Control(root, "form Transfer").find("visible=1") != std::string::npos;
  }
  // Drops A's C:\data\large.bin on `form` and waits until a part of it is on B's Desktop.
  void DropAndAwaitPartial(const std::string& form, const fs::path& partial) {
    ASSERT_EQ(Control(root_a_, "drop-files " + form + " \"C:\\\\data\\\\large.bin\""), "ok\n");
    ASSERT_TRUE(Eventually(
        [&] {
          std::error_code ec;
          uintmax_t size = fs::file_size(partial, ec);
          return !ec && size > (1u << 20);
        },
        20000, kControlPollMs));
  }
  void TearDown() override { cable_.Stop(); }

  platform::testing::TempFolder folder_{"file-e2e"};
  fs::path root_a_ = folder_.path() / "pcA";
  fs::path root_b_ = folder_.path() / "pcB";
  fs::path desktop_b_ = root_b_ / "C" / "Users" / "User" / "Desktop";
  CableProcess cable_{folder_.path(), HALVEX_CABLE_PROGRAM};
  TwoPrograms programs_{folder_.path(), HALVEX_PROGRAM};
};

TEST_F(HalvexFileTransfer, ADroppedTreeArrivesWithTheSameNamesAndBytes) {
  const fs::path tree = root_a_ / "C" / "data" / "T";
  Write(tree / "empty.bin", "");
  Write(tree / "one.bin", "1");
  for (size_t size : {65279u, 65280u, 65281u})
    Write(tree / ("s" + std::to_string(size) + ".bin"), RandomBytes(size, static_cast<unsigned>(size)));
  Write(tree / "big.bin", RandomBytes(20u << 20, 20));
  Write(tree / "Sub" / "Deeper" / "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.txt", "non-ASCII name");
  Write(tree / "\xce\xa9 folder" / "x", "x");
  fs::create_directories(tree / "Sub" / "empty folder");
  Start();
  ASSERT_EQ(Control(root_a_, "drop-files SCRForm \"C:\\\\data\\\\T\""), "ok\n");
  auto sent = Tree(tree);
  ASSERT_TRUE(Eventually([&] { return Tree(desktop_b_ / "T") == sent; }, 60000, kControlPollMs))
      << "B has " << Tree(desktop_b_ / "T").size() << " of " << sent.size() << " entries";
  // TransferDone closes B's window, whose CloseTransferWindow closes A's.
  EXPECT_TRUE(Eventually([&] { return !TransferShowing(root_a_) && !TransferShowing(root_b_); }, 5000,
                         kControlPollMs));
  EXPECT_EQ(Tree(desktop_b_).size(), sent.size() + 1);  // T itself, nothing else
  EXPECT_NE(Control(root_a_, "tray").find("index=1"), std::string::npos);
}

// The USB 2.0 cost model keeps a 64 MiB file in flight long enough to act in the middle of it.
TEST_F(HalvexFileTransfer, ACancelInTheMiddleLeavesNoPartialFileAndClosesBothWindows) {
  Write(root_a_ / "C" / "data" / "large.bin", RandomBytes(64u << 20, 64));
  Start({"--cost"});
  const fs::path partial = desktop_b_ / "large.bin";
  ASSERT_NO_FATAL_FAILURE(DropAndAwaitPartial("MouseHide", partial));
  EXPECT_TRUE(TransferShowing(root_b_));
  ASSERT_EQ(Control(root_a_, "close-form Transfer"), "ok\n");
  EXPECT_TRUE(
      Eventually([&] { return !fs::exists(partial) && !TransferShowing(root_b_); }, 10000, kControlPollMs));
  EXPECT_FALSE(TransferShowing(root_a_));
  EXPECT_TRUE(Tree(desktop_b_).empty());
}

TEST_F(HalvexFileTransfer, ALinkDropInTheMiddleLeavesNoPartialFile) {
  Write(root_a_ / "C" / "data" / "large.bin", RandomBytes(64u << 20, 65));
  Start(kCostAndDropAfter4s);
  const fs::path partial = desktop_b_ / "large.bin";
  ASSERT_NO_FATAL_FAILURE(DropAndAwaitPartial("SCRForm", partial));
  programs_.Program('A').Signal(SIGKILL);  // A's side of the link goes silent
  EXPECT_TRUE(
      Eventually([&] { return !fs::exists(partial) && !TransferShowing(root_b_); }, 15000, kControlPollMs));
  EXPECT_FALSE(Linked(root_b_)) << Control(root_b_, "menu");
}

// A's PC stalls past the cable's AP time-out: B's side of the link drops and B removes the cut file,
// while A's side stays up and sees only B's sync coming again. The file goes again from its start.
TEST_F(HalvexFileTransfer, AFileCutByTheReceiversLinkDropGoesAgain) {
  const fs::path source = root_a_ / "C" / "data" / "large.bin";
  Write(source, RandomBytes(64u << 20, 66));
  Start(kCostAndDropAfter4s);
  const fs::path partial = desktop_b_ / "large.bin";
  ASSERT_NO_FATAL_FAILURE(DropAndAwaitPartial("SCRForm", partial));
  programs_.Program('A').Signal(SIGSTOP);
  const bool removed = Eventually([&] { return !fs::exists(partial); }, 10000, kControlPollMs);
  programs_.Program('A').Signal(SIGCONT);
  ASSERT_TRUE(removed);
  EXPECT_TRUE(Eventually([&] { return SameContent(source, partial); }, 60000, kControlPollMs));
  EXPECT_TRUE(Eventually([&] { return !TransferShowing(root_a_) && !TransferShowing(root_b_); }, 5000,
                         kControlPollMs));
  EXPECT_EQ(Tree(desktop_b_).size(), 1u);
}

}  // namespace
}  // namespace halvex::e2e
