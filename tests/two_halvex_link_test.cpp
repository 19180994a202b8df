// Two Halvex programs over the cable model: link-up by sync blocks, messages with their receive
// actions on the other PC, the idle turn cycle, restarts, the peer's close and the vendor commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/two_halvex_in_process.h"
#include "tray/vendor_request.h"

namespace halvex::e2e {
namespace {

using tray::LinkMessage;

TEST_F(TwoHalvex, LinkUpWhicheverSideStartsFirst) {
  a_->Start();
  ASSERT_TRUE(Eventually([&] { return a_->program().TrayIndex() == 1; }, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(a_->LinkUp());
  b_->Start();
  ASSERT_TRUE(BothSettled());
  for (HalvexPc* side : {a_.get(), b_.get()}) {
    EXPECT_TRUE(side->program().Item("nPIP").enabled);
    EXPECT_TRUE(side->program().Item("nKMS").enabled);
    EXPECT_EQ(side->program().TrayIndex(), 1);
  }
  // Closing A says goodbye: B drops its link state and centres its cursor.
  b_->pc().input().SetCursorPosition(5, 5);
  a_->Close();
  EXPECT_TRUE(Eventually(
      [&] {
        return b_->pc().input().CursorPosition() == platform::CursorPoint{960, 540};
      },
      5000));
  EXPECT_FALSE(b_->LinkUp());
  EXPECT_EQ(b_->form()->ScrCommand(), 15);
  EXPECT_EQ(b_->program().TrayIndex(), 1);
  // A comes back: the link is made again, this time with B first.
  a_->Start();
  EXPECT_TRUE(BothSettled());
}

// A standard user on Windows 10 (the virtual PC's default version) on B: the library links over Open.bin,
// and B's user is told once that keyboard, mouse and switch commands need administrator rights.
TEST_F(TwoHalvex, AStandardUserLinksOverTheFileChannelAndIsToldOnce) {
  b_->WithoutAdministratorRights();
  a_->Start();
  b_->Start();
  // Settled: each side's sync blocks crossed to the other, B's through Open.bin.
  ASSERT_TRUE(BothSettled());
  std::vector<std::string> boxes;
  for (const auto& box : b_->pc().ui().MessageBoxes()) boxes.push_back(box.text);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("administrator"), std::string::npos);
  EXPECT_TRUE(a_->pc().ui().MessageBoxes().empty());
  EXPECT_FALSE(b_->program().Item("SW_KVM").enabled);
  EXPECT_FALSE(b_->program().Item("nKMS").enabled);
  EXPECT_TRUE(a_->program().Item("SW_KVM").enabled);
  EXPECT_EQ(b_->pc().instance().RestartRequests(), 0);
}

TEST_F(TwoHalvex, MessagesArriveInPostingOrderAndActOnThePeer) {
  a_->Start();
  b_->Start();
  ASSERT_TRUE(BothSettled());
  auto& b_input = b_->pc().input();
  // Within one cycle: a tray icon, a cursor move, a double click, then a clipboard text.
  a_->Post(tray::EncodePeerState({0, 0, 0, 2}));
  a_->Post(tray::EncodeRemoteInput({tray::remote_kind::kMove, 0, 700, 300, 0}));
  a_->Post(tray::EncodeRemoteInput({tray::remote_kind::kDoubleClick, 0, 0, 0, 0}));
  a_->form()->files().SendClipboardText(u"from A");
  // The text travels at the file side's turn, which may come before the writer's turn that carries
  // the last messages: wait for both.
  ASSERT_TRUE(Eventually([&] {
    std::u16string text;
    return b_->pc().clipboard().GetText(&text) && text == u"from A" && b_input.Injected().size() >= 5;
  }));
  EXPECT_EQ(b_->program().TrayIndex(), 2);
  EXPECT_EQ(b_input.CursorPosition(), (platform::CursorPoint{700, 300}));
  auto injected = b_input.Injected();
  ASSERT_GE(injected.size(), 5u);
  // The move came before the clicks.
  EXPECT_EQ(injected[injected.size() - 5].kind, platform::InjectedInput::Kind::kSetCursor);
  EXPECT_EQ(injected.back().flags, platform::mouse_flag::kLeftUp);

  // The 16-byte messages went out in posting order (in one block or spread over several, as the
  // writer's turns fell).
  std::vector<std::pair<uint8_t, uint8_t>> sent;  // code and its second byte, in sending order
  for (const auto& head : a_->library().MessageBlockHeads()) {
    for (size_t pos = 0; pos + 16 <= head.size() && head[pos] != 0xFE;) {
      std::optional<size_t> length = tray::MessageLength(head, pos);
      if (!length || *length == 0) break;
      sent.emplace_back(head[pos], head[pos + (head[pos] == 0xFF ? 6 : 1)]);
      pos += *length;
    }
  }
  const std::vector<std::pair<uint8_t, uint8_t>> posted = {{0xFF, 2}, {0xFD, 4}, {0xFD, 9}};
  auto next = posted.begin();
  for (const auto& message : sent) {
    if (next != posted.end() && message == *next) ++next;
  }
  EXPECT_EQ(next, posted.end());

  // An edge crossing from B: A takes the cursor, B (waiting for it) learns of it from the
  // acknowledgement.
  b_->form()->km_state().Arm();
  ASSERT_TRUE(b_->form()->km_state().BeginSwitching());
  b_->Post(tray::EncodeEdgeEvent({tray::edge_kind::kCrossing, 1, 255, tray::lock_bit::kEdgeSender}));
  EXPECT_TRUE(Eventually([&] { return b_->form()->km().state().KmOnPeer(); }));
  // A acknowledges first and then places its cursor: B may know before A's cursor is there.
  EXPECT_TRUE(Eventually([&] {
    return a_->pc().input().CursorPosition() == platform::CursorPoint{1908, 1079};
  })) << a_->pc().input().CursorPosition().x
      << "," << a_->pc().input().CursorPosition().y;
  EXPECT_EQ(a_->program().TrayIndex(), 4);
}

TEST_F(TwoHalvex, IdleTurnCycleSendsNothing) {
  a_->Start();
  b_->Start();
  ASSERT_TRUE(BothSettled());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  size_t before = a_->library().MessageBlocks() + b_->library().MessageBlocks();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(a_->library().MessageBlocks() + b_->library().MessageBlocks(), before);
}

TEST_F(TwoHalvex, PeerAskingToCloseEndsTheProgram) {
  a_->Start();
  b_->Start();
  ASSERT_TRUE(BothSettled());
  a_->Post(tray::EncodePeerState({0, 0, tray::link_control::kCloseProgram, 0}));
  EXPECT_TRUE(Eventually([&] { return b_->program().Ended(); }, 5000));
}

TEST_F(TwoHalvex, VendorCommandsReachTheCable) {
  a_->Start();
  ASSERT_TRUE(Eventually([&] { return a_->program().Item("SW_KVM").enabled; }, 10000));
  tray::testing::TKVMFormProbe* form = a_->form();
  a_->program().OnUi([form] {
    form->SW_KVMClick();
    form->SW_AClick();
    form->SW_KVMAClick();
    form->SendPipSwitch(false);
    form->GetFWClick();
  });
  // At arrival: the query, then the PIP switch for the visible "KVM PIP" item; then the clicks.
  EXPECT_EQ(cable_->SwitchCommands(0), (std::vector<uint8_t>{16, 4, 1, 2, 32}));
  size_t queries = 0;
  for (const auto& record : cable_->CommandLog(0)) {
    if (record.cdb[0] == 0xF0 && record.cdb[1] == 0x14) {
      EXPECT_EQ(record.cdb, tray::MakeVendorCdb(0x14, 0xAA, 0x55));
      EXPECT_EQ(record.length, 8u);
      ++queries;
    }
  }
  EXPECT_EQ(queries, 2u);
  EXPECT_EQ(a_->form()->drive().PeerSide.load() == 1 || a_->form()->drive().PeerSide.load() == 2, true);
}

// A sleep and resume with the same drive letters: every handle B held is dead. B's library sees the
// device gone through whatever error the dead handle answers, lists the cable anew, and the link is
// made again.
TEST_F(TwoHalvex, AfterResumeWithTheSameLettersTheLinkRecovers) {
  a_->Start();
  b_->Start();
  ASSERT_TRUE(BothSettled());
  b_->pc().virtual_drives().ReenumerateCable();
  EXPECT_TRUE(Eventually([&] { return !b_->LinkUp(); }, 20000));
  EXPECT_TRUE(BothSettled(30000));
  EXPECT_EQ(b_->program().TrayIndex(), 1);
  EXPECT_EQ(b_->pc().instance().RestartRequests(), 0);
}

// "Safely Remove" of the cable while linked: the library and the program close their handles when
// the system asks, so the removal goes through, and the link goes down as when the cable is pulled.
TEST_F(TwoHalvex, QueryRemoveSucceedsWhileLinked) {
  a_->Start();
  b_->Start();
  ASSERT_TRUE(BothSettled());
  ASSERT_TRUE(b_->program().Item("SW_KVM").enabled) << "the program holds the drive";
  EXPECT_TRUE(b_->pc().virtual_drives().QueryRemove());
  EXPECT_TRUE(Eventually([&] { return !b_->LinkUp(); }, 20000));
  EXPECT_TRUE(Eventually([&] { return b_->program().TrayIndex() == 0; }, 20000));
  EXPECT_EQ(b_->pc().instance().RestartRequests(), 0);
}

TEST_F(TwoHalvex, UnplugTearsBothSidesDown) {
  a_->Start();
  b_->Start();
  ASSERT_TRUE(BothSettled());
  cable_->Unplug(1);
  // B loses its device (status 3), A's peer goes quiet (status 2).
  EXPECT_TRUE(Eventually([&] { return !a_->LinkUp() && !b_->LinkUp(); }, 20000));
  EXPECT_TRUE(Eventually([&] { return b_->program().TrayIndex() == 0; }, 20000));
  EXPECT_EQ(a_->program().TrayIndex(), 1);
  EXPECT_FALSE(b_->program().Item("nKMS").enabled);
}

class TwoHalvexRestart : public TwoHalvex {
 protected:
  TwoHalvexRestart() : TwoHalvex(2) {}
};

TEST_F(TwoHalvexRestart, SideRestartingWhileThePeerStaysLinkedResyncs) {
  a_->Start();
  b_->Start();
  ASSERT_TRUE(BothSettled());
  b_->EndByRestart();
  EXPECT_TRUE(a_->LinkUp());  // no goodbye on a restart
  b_->Start();
  // B's hello reaches A while A is linked: A answers with SyncUp and B links.
  EXPECT_TRUE(BothSettled());
  a_->Post(tray::EncodePeerState({0, 0, 0, 4}));
  EXPECT_TRUE(Eventually([&] { return b_->program().TrayIndex() == 4; }));
}

}  // namespace
}  // namespace halvex::e2e
