// The file transfer feature in a running program: the transfer window's opening and closing steps,
// drops while it shows, and the clipboard watcher.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/tests/virtual_pc_fixture.h"
#include "tray/FILEThread_messages.h"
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
  testing::TKVMFormProbe* form = nullptr;
};

TEST_F(FileTransferInProgram, TheTransferWindowPausesTheStreamAndLocksTheMenuWhileItShows) {
  struct Case {
    uint8_t before, while_open, after;
  };
  // A stream that runs pauses and restarts from a cleared reference; a stopped one stays stopped.
  for (const Case& c : {Case{0, 13, 12}, Case{15, 15, 15}}) {
    form->screen_command().Byte().store(c.before);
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

// A password manager marks what it copies: such content does not go, and the text copied before it
// (while the link was down) no longer is on the clipboard, so it does not go at link-up either.
TEST_F(FileTransferInProgram, ContentMarkedPrivateIsNotSentAndTakesTheOlderCopysPlace) {
  struct Case {
    const char* marks;
    platform::ClipboardMarks set;
    bool goes;
  };
  LinkContext& link = form->link();
  program->Idle();
  for (const Case& c : {Case{"ExcludeClipboardContentFromMonitorProcessing", {true, std::nullopt}, false},
                        Case{"CanIncludeInClipboardHistory 0", {false, 0u}, false},
                        Case{"CanIncludeInClipboardHistory 1", {false, 1u}, true}}) {
    pc->clipboard().SetText(u"copied while the link is down");
    ASSERT_TRUE(Eventually([&] { return link.ClipboardPending.load(); }));
    pc->clipboard().SetTextWithMarks(u"password", c.set);
    program->Idle();
    EXPECT_EQ(link.ClipboardPending.load(), c.goes) << c.marks;
    form->files().OnLinkUp();
    EXPECT_EQ(link.ClipboardPending.load(), c.goes) << c.marks;
  }
}

// Another program keeps the clipboard open past the short retry of each opening: the copy is read,
// and the peer's text pasted, once it is free; held past every retry, the user is told of both.
TEST_F(FileTransferInProgram, AClipboardHeldByAnotherProgramLosesNoCopy) {
  LinkContext& link = form->link();
  program->Idle();
  pc->clipboard().SetTextWithMarks(u"mine", {}, 700);
  EXPECT_TRUE(Eventually([&] { return link.ClipboardPending.load(); }));

  link.ClipboardPending.store(false);
  pc->clipboard().Hold(700);
  std::vector<uint8_t> message = EncodeClipboardText(BytesFromUtf16(u"from the peer"));
  form->files().ClipboardText(DecodeClipboardText(message));
  std::u16string text;
  EXPECT_TRUE(Eventually([&] { return pc->clipboard().GetText(&text) && text == u"from the peer"; }));
  program->Idle();
  EXPECT_FALSE(link.ClipboardPending.load()) << "the peer's text is not sent back";

  pc->clipboard().SetTextWithMarks(u"held for good", {}, 60000);
  program->Idle();
  form->files().ClipboardText(DecodeClipboardText(message));
  auto told = [&](const char* text) {
    for (const auto& box : pc->ui().MessageBoxes())
      if (box.text.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(Eventually([&] { return told(kCopyNotSentText) && told(kPeerTextNotPastedText); }, 20000));
  EXPECT_FALSE(link.ClipboardPending.load());
  pc->clipboard().Hold(0);
}

// Text longer than one ClipboardText carries goes cut, and the user is told.
TEST_F(FileTransferInProgram, TooLongACopyIsCutAndTold) {
  LinkContext& link = form->link();
  program->Idle();
  pc->clipboard().SetText(std::u16string(40000, u'a'));
  EXPECT_TRUE(Eventually([&] { return link.ClipboardPending.load(); }));
  program->Idle();
  EXPECT_TRUE(Eventually([&] {
    auto boxes = pc->ui().MessageBoxes();
    return !boxes.empty() &&
           boxes.back().text == "The copied text is too long to send whole: only its first " +
                                    std::to_string(kMaxClipboardTextUnits) +
                                    " characters went to the other PC.";
  }));
  form->files().OnLinkUp();  // read again at link-up: the same copy, not told again
  program->Idle();
  EXPECT_EQ(pc->ui().MessageBoxes().size(), 1u);
}

// Every place in the packets sent so far where `wanted` stands.
size_t CountSent(testing::FakeLinkLibrary& library, std::span<const uint8_t> wanted) {
  size_t found = 0;
  for (const auto& block : library.Sent())
    for (size_t at = 0; at + wanted.size() <= block.size(); ++at)
      if (std::equal(wanted.begin(), wanted.end(), block.begin() + at)) ++found;
  return found;
}

// A file's data all went and its TransferDone too, but the peer starts again (its side of the link
// dropped and came back, taking nothing meanwhile) before it answered: the file goes again from its
// FileStart and the window stays. Once the peer has answered, a restart sends nothing again.
TEST_F(FileTransferInProgram, ATransferThePeerRestartedBeforeAnsweringSendsItsLastFileAgain) {
  form->link().LinkUp.store(true);
  const std::array<uint8_t, kFileStartSize> start = EncodeFileStart(1, u"a.txt");
  const std::array<uint8_t, 2> done = {code::kTransferDone, code::kEndOfBlock};
  ASSERT_TRUE(pc->ui().DropFiles("SCRForm", {"C:\\data\\a.txt"}));
  ASSERT_TRUE(Eventually([&] { return CountSent(library, done) == 1; }));
  program->Idle();
  ASSERT_TRUE(TransferVisible());

  form->files().PeerRestarted();
  program->Idle();
  EXPECT_TRUE(TransferVisible());
  EXPECT_TRUE(Eventually([&] { return CountSent(library, done) == 2; }));
  EXPECT_EQ(CountSent(library, start), 2u);

  form->files().CloseTransferWindow();  // the answer
  program->Idle();
  EXPECT_FALSE(TransferVisible());
  form->files().PeerRestarted();
  program->Idle();
  EXPECT_FALSE(TransferVisible());
  EXPECT_EQ(form->files().FilesQueued(), 0u);
  EXPECT_EQ(CountSent(library, start), 2u);
}

// The peer ends a transfer (TransferDone): this side answers with one CloseTransferWindow. Its window's
// closing adds none, nor does a close the peer asked for: a second one would reach the peer after the
// user's next drop there and close that transfer, cancelling it.
TEST_F(FileTransferInProgram, TheEndOfATransferIsAnsweredOnce) {
  form->link().LinkUp.store(true);
  auto count = [&](const LinkMessage& wanted) { return CountSent(library, wanted); };
  const LinkMessage marker = EncodeRemoteInput({9, 0x5A, 0x1234, 0x4321, 0x77});
  for (int round = 1; round <= 2; ++round) {
    std::array<uint8_t, kFileStartSize> folder = EncodeFileStart(0, u"F\\");
    form->files().FileMessage(folder);
    program->Idle();
    ASSERT_TRUE(TransferVisible());
    if (round == 1) {
      form->files().TransferDone();
    } else {
      form->files().CloseTransferWindow();
    }
    program->Idle();
    EXPECT_FALSE(TransferVisible());
    form->PostLinkMessage(marker);  // everything posted before it has gone once it has
    ASSERT_TRUE(Eventually([&] { return count(marker) == static_cast<size_t>(round); }));
    EXPECT_EQ(count(EncodeCloseTransferWindow()), 1u) << round;
  }
}

}  // namespace
}  // namespace halvex::tray
