// The receive side: sync detection while the link is down, the message walk while it is up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tray/KlyRxThread.h"
#include "tray/tests/fake_link_library.h"
#include "tray/tests/recording_receiver.h"
#include "tray/tests/test_clock.h"

namespace halvex::tray {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::RecordingReceiver;

class Dispatch : public ::testing::Test {
 protected:
  // Puts `block` into RxBlock as the library would (65520 bytes, the rest of RxBlock stays zero).
  void Receive(Bytes block) {
    block.resize(kLinkBlockSize);
    std::copy(block.begin(), block.end(), link.RxBlock.get());
  }
  void Walk() { DispatchMessageBlock(link, receiver, testing::RunInPlace); }

  LinkContext link;
  RecordingReceiver receiver;
};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Msg(const LinkMessage& m) {
  return Bytes(m.begin(), m.end());
}

TEST_F(Dispatch, MessagesRunInBlockOrderUntilEndOfBlock) {
  Receive(Join({Msg(EncodePeerState({12, 0, 0, 2})), EncodeClipboardText(BytesFromUtf16(u"abc")),
                Bytes{0xA0, 0x05}, Bytes{0xE0, 0x07}, Bytes{0xED, 0, 10, 0, 20},
                Msg(EncodeEdgeEvent({5, 1, 128, 3})), Msg(EncodeRemoteInput({4, 2, 10, 20, 0})), Bytes{0xF5},
                Msg(EncodeCloseTransferWindow()), Msg(EncodePeerSuspending()), Bytes{0xF4}, Bytes{0xFE},
                Msg(messages::Goodbye())}));
  Walk();
  EXPECT_EQ(receiver.calls,
            (std::vector<std::string>{"PeerState 12 0 0 2", "Clipboard 1 abc", "ScreenRun a0", "ScreenRun e0",
                                      "ScreenMarker ed", "Edge 5 1 128 3", "Remote 4 2 10 20 0",
                                      "TransferDone", "CloseTransferWindow", "PeerSuspending", "File f4"}));
  EXPECT_EQ(link.RxPos.load(), 65536u);
}

TEST_F(Dispatch, ClipboardOfOtherKindIsSkippedByItsFullLength) {
  Receive(Join({EncodeClipboardText(BytesFromUtf16(u"skipped"), 0), Msg(EncodePeerState({0, 0, 0, 4}))}));
  Walk();
  EXPECT_EQ(receiver.calls, (std::vector<std::string>{"Clipboard 0 skipped", "PeerState 0 0 0 4"}));
}

TEST_F(Dispatch, EmptyBlockAndUnknownCodesEndTheWalk) {
  Receive({0xFE, 0xFF});
  Walk();
  EXPECT_TRUE(receiver.calls.empty());

  Receive(Join({Msg(EncodePeerState({0, 0, 0, 4})), Bytes{0xF8}, Msg(EncodePeerState({0, 0, 0, 1}))}));
  Walk();
  EXPECT_EQ(receiver.calls, (std::vector<std::string>{"PeerState 0 0 0 4"}));
}

// Besides SyncNeeded, a hello while linked tells the session that the peer started again, once the
// peer had shown it was linked (its SyncUp, or any message): the hellos a peer sends until it links
// call nothing. The other blocks call nothing.
TEST_F(Dispatch, SyncBlocksWhileLinkedAdjustSyncNeededOnly) {
  struct Case {
    Bytes block;
    bool before;
    bool after;
    bool restarted;
  };
  const Bytes hello(kLinkBlockSize, 0x13);
  const Case cases[] = {{hello, false, true, false},  // the peer's last hellos before it linked
                        {hello, false, true, false},
                        {Bytes(kLinkBlockSize, 0x75), true, false, false},
                        {hello, false, true, true},
                        {hello, false, true, false},  // the new program's next hello
                        {Join({Msg(EncodePeerState({0, 0, 0, 4})), Bytes{0xFE}}), false, false, false},
                        {hello, false, true, true},
                        {Bytes(kLinkBlockSize, 0x00), true, true, false},
                        {Bytes(kLinkBlockSize, 0x00), false, false, false}};
  link.SyncUpSent.store(true);  // this side's SyncUp has gone
  for (const Case& c : cases) {
    receiver.calls.clear();
    link.SyncNeeded.store(c.before);
    Receive(c.block);
    Walk();
    EXPECT_EQ(link.SyncNeeded.load(), c.after) << int(c.block[0]);
    EXPECT_EQ(!receiver.calls.empty() && receiver.calls.back() == "PeerRestarted", c.restarted)
        << int(c.block[0]);
  }
}

// Both sides linked on each other's hellos: the peer's SyncUp reaches this side before its own has
// gone. The request stays, so this side's SyncUp still goes and the peer learns it is linked; cleared,
// neither side sent one, the peer never counted this side as linked, and a file being sent when this
// side's link dropped and came back was not sent again (its hello read as a stale one).
TEST_F(Dispatch, APeersSyncUpBeforeThisSidesOwnKeepsTheRequest) {
  link.SyncUpSent.store(false);
  link.SyncNeeded.store(true);
  Receive(Bytes(kLinkBlockSize, 0x75));
  Walk();
  EXPECT_TRUE(link.SyncNeeded.load());
  EXPECT_TRUE(link.PeerLinked.load());
  link.SyncUpSent.store(true);
  Receive(Bytes(kLinkBlockSize, 0x75));
  Walk();
  EXPECT_FALSE(link.SyncNeeded.load());
}

TEST_F(Dispatch, FullBlockWithoutEndOfBlockStopsAtTheZeroAfterIt) {
  // 4095 PeerStates (65520 bytes) fill the block to its end; the byte after it is zero.
  Bytes block;
  for (int i = 0; i < 4095; ++i) {
    Bytes m = Msg(EncodePeerState({0, 0, 0, 1}));
    block.insert(block.end(), m.begin(), m.end());
  }
  Receive(block);
  link.SyncNeeded.store(false);
  Walk();
  EXPECT_EQ(receiver.calls.size(), 4095u);
  EXPECT_FALSE(link.SyncNeeded.load());
}

TEST_F(Dispatch, DeclaredLengthPastTheBlockEndsTheWalkUnread) {
  // After `lead` PeerStates, a variable-length message whose declared length runs past byte 65519.
  struct Case {
    size_t lead;
    Bytes head;
  };
  const Case cases[] = {
      {1, {0x91, 0xFF, 0xFF, 1}},              // ClipboardText of 65535 bytes
      {1, {0xF3, 0xFF, 0xFF}},                 // FileData
      {4094, {0xF3, 0x00, 0x0E}},              // 3 + 14 bytes at 65504: one byte too many
      {4094, {0xF2, 0, 0, 0, 1, 0x00, 0x0A}},  // FileStart: 7 + 10 at 65504
      {4094, {0xD0, 0x0F}},                    // LiteralRun: 2 + 15 at 65504
  };
  for (const Case& c : cases) {
    receiver.calls.clear();
    Bytes block;
    for (size_t i = 0; i < c.lead; ++i) {
      Bytes m = Msg(EncodePeerState({0, 0, 0, 1}));
      block.insert(block.end(), m.begin(), m.end());
    }
    block.insert(block.end(), c.head.begin(), c.head.end());
    Receive(block);
    Walk();
    EXPECT_EQ(receiver.calls.size(), c.lead) << int(c.head[0]);
    EXPECT_EQ(link.RxPos.load(), 65536u);
  }
}

TEST_F(Dispatch, MessageEndingExactlyAtTheBlockEndIsRead) {
  Bytes block(kLinkBlockSize - 4, 0);
  // One ClipboardText from offset 0 whose text runs to the last byte of the block.
  size_t n = kLinkBlockSize - 4;
  block.insert(block.begin(), {0x91, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 0});
  block.resize(kLinkBlockSize);
  Receive(block);
  Walk();
  ASSERT_EQ(receiver.calls.size(), 1u);
  EXPECT_EQ(receiver.calls[0], "Clipboard 0 ");
}

TEST_F(Dispatch, SyncDetectionWhileLinkDown) {
  struct Case {
    Bytes block;
    bool establishes;
  };
  Bytes broken(kLinkBlockSize, 0x13);
  broken[kSyncLength - 1] = 0x14;
  Bytes tail_differs(kSyncLength, 0x75);
  tail_differs.resize(kLinkBlockSize, 0xAB);
  const Case cases[] = {{Bytes(kLinkBlockSize, 0x13), true},
                        {Bytes(kLinkBlockSize, 0x75), true},
                        {tail_differs, true},
                        {broken, false},
                        {Bytes(kLinkBlockSize, 0x00), false},
                        {Join({Msg(messages::Goodbye()), Bytes{0xFE}}), false}};
  for (const Case& c : cases) {
    receiver.calls.clear();
    Receive(c.block);
    DetectSync(link, receiver, testing::RunInPlace);
    EXPECT_EQ(receiver.calls.size(), c.establishes ? 1u : 0u);
    if (c.establishes) {
      EXPECT_EQ(receiver.calls[0], "LinkEstablished");
      // A peer that sends SyncUp has linked; one that says hello links on this side's answer.
      EXPECT_EQ(link.PeerLinked.load(), c.block[0] == 0x75);
    }
  }
}

TEST(KlyRxThreadPass, WaitsForArrivedUnitsAtMost100msWhenEmptyAndDrainsQueuedBlocksAtOnce) {
  LinkContext link;
  testing::FakeLinkLibrary library;
  RecordingReceiver receiver;
  testing::InstantClock clock;
  KlyRxThread rx(link, library, receiver.Routes(), clock, testing::RunInPlace);

  library.SetChannelOpen(false);
  // The library's status 5 ends the wait; the 100 ms poll is its bound.
  EXPECT_EQ(rx.Pass(), WorkerThread::UntilChanged());  // no channel
  EXPECT_EQ(WorkerThread::UntilChanged() & ~WorkerThread::kUntilChangedBit, 100u);
  library.SetChannelOpen(true);
  EXPECT_EQ(rx.Pass(), WorkerThread::UntilChanged());  // nothing received

  library.QueueReceived(Bytes(kLinkBlockSize, 0x13));
  library.QueueReceived(Join({Msg(EncodePeerState({0, 0, 0, 2})), Bytes{0xFE}}));
  EXPECT_EQ(rx.Pass(), 0u);
  EXPECT_EQ(receiver.calls, (std::vector<std::string>{"LinkEstablished"}));
  link.LinkUp.store(true);  // what LinkEstablished does on the form
  EXPECT_EQ(rx.Pass(), 0u);
  EXPECT_EQ(receiver.calls.back(), "PeerState 0 0 0 2");
}

TEST(KlyRxThreadPass, MessageBlocksWhileLinkDownAreDropped) {
  LinkContext link;
  testing::FakeLinkLibrary library;
  RecordingReceiver receiver;
  testing::InstantClock clock;
  KlyRxThread rx(link, library, receiver.Routes(), clock, testing::RunInPlace);
  library.QueueReceived(Join({Msg(messages::Goodbye()), Bytes{0xFE}}));
  EXPECT_EQ(rx.Pass(), 0u);
  EXPECT_TRUE(receiver.calls.empty());
}

}  // namespace
}  // namespace halvex::tray
