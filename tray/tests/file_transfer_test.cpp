// The file transfer feature in a running program: the transfer window's opening and closing steps,
// drops while it shows, and the clipboard watcher.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/tests/virtual_pc_fixture.h"
#include "tray/tests/fake_link_library.h"
#include "tray/tests/halvex_on_pc.h"

namespace halvex::tray {
namespace {

using testing::Eventually;

class FileTransferInProgram : public ::testing::Test {
 protected:
  FileTransferInProgram() {
    platform::VirtualPcConfig config;
    config.root = folder.path();
    pc = std::make_unique<platform::VirtualPc>(config);
    program = std::make_unique<testing::HalvexOnPc>(*pc, library);
    form = program->form();
    std::filesystem::path host = pc->HostPath("C:\\data\\a.txt");
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host) << "a";
  }
  bool TransferVisible() { return pc->ui().FindForm("Transfer")->visible; }
  std::vector<bool> Enabled(std::initializer_list<const char*> names) {
    std::vector<bool> enabled;
    for (const char* name : names) enabled.push_back(program->Item(name).enabled);
    return enabled;
  }

  platform::testing::TempFolder folder{"file-feature"};
  testing::FakeLinkLibrary library;
  std::unique_ptr<platform::VirtualPc> pc;
  std::unique_ptr<testing::HalvexOnPc> program;
  TKVMForm* form = nullptr;
};

TEST_F(FileTransferInProgram, TheTransferWindowPausesTheStreamAndLocksTheMenuWhileItShows) {
  struct Case {
    uint8_t before, while_open, after;
  };
  // A stream that runs pauses and restarts from a cleared reference; a stopped one stays stopped.
  for (const Case& c : {Case{0, 13, 12}, Case{15, 15, 15}}) {
    form->screen().command().Byte().store(c.before);
    ASSERT_TRUE(pc->ui().DropFiles("SCRForm", {"C:\\data\\a.txt"}));
    program->Idle();
    ASSERT_TRUE(TransferVisible());
    EXPECT_EQ(form->ScrCommand(), c.while_open);
    EXPECT_EQ(program->TrayIndex(), 3);
    EXPECT_EQ(Enabled({"nPIP", "nKMS", "nExit", "SW_A", "SW_KVM"}), std::vector<bool>(5, false));
    EXPECT_EQ(form->files().FilesQueued(), 1u);
    // Drops while it shows change nothing, on either drop target.
    pc->ui().DropFiles("MouseHide", {"C:\\data\\a.txt", "C:\\data"});
    program->Idle();
    EXPECT_EQ(form->files().FilesQueued(), 1u);

    ASSERT_TRUE(pc->ui().CloseForm("Transfer"));
    program->Idle();
    EXPECT_FALSE(TransferVisible());
    EXPECT_EQ(form->ScrCommand(), c.after);
    EXPECT_EQ(program->TrayIndex(), 0);
    // Without a cable and a link only "E&xit" comes back.
    EXPECT_EQ(Enabled({"nPIP", "nKMS", "nExit", "SW_A", "SW_KVM"}),
              (std::vector<bool>{false, false, true, false, false}));
    form->files().OnLinkUp();  // a new link starts with nothing queued
    EXPECT_EQ(form->files().FilesQueued(), 0u);
  }
}

TEST_F(FileTransferInProgram, ADropOfNothingSendableShowsWhyAndNoWindow) {
  pc->ui().DropFiles("SCRForm", {"C:\\"});
  program->Idle();
  EXPECT_FALSE(TransferVisible());
  auto boxes = pc->ui().MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Not sent:\nC:\\ (a whole drive is not sent)");
}

TEST_F(FileTransferInProgram, CopiedTextWaitsForTheLinkAndTextFromThePeerIsNotSentBack) {
  LinkContext& link = form->link();
  program->Idle();  // the watcher's own registration event
  EXPECT_FALSE(link.ClipboardPending.load());
  pc->clipboard().SetText(u"copied while the link is down");
  ASSERT_TRUE(Eventually([&] { return link.ClipboardPending.load(); }));
  form->files().OnLinkUp();
  EXPECT_TRUE(link.ClipboardPending.load()) << "goes at the first turn after the link comes up";

  link.ClipboardPending.store(false);
  std::vector<uint8_t> message = EncodeClipboardText(BytesFromUtf16(u"from the peer"));
  form->files().ClipboardText(DecodeClipboardText(message));
  program->Idle();
  std::u16string text;
  ASSERT_TRUE(pc->clipboard().GetText(&text));
  EXPECT_EQ(text, u"from the peer");
  EXPECT_FALSE(link.ClipboardPending.load());
  // The user's next copy goes again.
  pc->clipboard().SetText(u"mine");
  EXPECT_TRUE(Eventually([&] { return link.ClipboardPending.load(); }));
}

}  // namespace
}  // namespace halvex::tray
