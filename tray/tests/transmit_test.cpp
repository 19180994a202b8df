// The transmit rotation pass by pass: the UI message writer, the sender and their turn byte.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/virtual/pc/virtual_timer_tick.h"
#include "tests/support/wait.h"
#include "tray/FILEThread.h"
#include "tray/KLYThread.h"
#include "tray/MEMThread.h"
#include "tray/tests/fake_link_library.h"
#include "tray/tests/test_clock.h"

namespace halvex::tray {
namespace {

using Bytes = std::vector<uint8_t>;

class Rotation : public ::testing::Test {
 protected:
  Rotation()
      : writer(link, clock, testing::RunInPlace, [this](const std::string& m) { shown.push_back(m); }),
        sender(link, library, clock, testing::RunInPlace) {
    link.LinkUp.store(true);
  }
  // Runs writer and sender passes (with stand-ins for the screen and file writers) until the sender
  // hands the turn back to the writer, i.e. one whole cycle, or the writer keeps the turn because
  // nothing anywhere waits to be sent.
  void Cycle() {
    for (int i = 0; i < 10; ++i) {
      const bool held = link.TxTurn.load() == turn::kMessages;
      writer.Pass();
      if (held && link.TxTurn.load() == turn::kMessages && link.TxFill.load() == 0 && writer.Idle()) return;
      uint8_t t = link.TxTurn.load();
      if (t == turn::kScreen || t == turn::kFiles) link.TxTurn.store(turn::kSender);
      if (link.TxTurn.load() == turn::kSender) {
        sender.Pass();
        if (link.TxTurn.load() == turn::kMessages) return;
      }
    }
    FAIL() << "the turn did not come back";
  }

  LinkContext link;
  testing::FakeLinkLibrary library;
  testing::InstantClock clock;
  std::vector<std::string> shown;
  TMEMThread writer;
  TKLYThread sender;
};

LinkMessage Icon(uint8_t index) {
  return EncodePeerState({0, 0, 0, index});
}

TEST_F(Rotation, IdleCycleSendsNothing) {
  for (int i = 0; i < 3; ++i) Cycle();
  EXPECT_TRUE(library.Sent().empty());
  // Idle, the writer keeps the turn and waits to be woken instead of sending it round.
  EXPECT_EQ(writer.Pass(), WorkerThread::UntilChanged());
  EXPECT_EQ(link.TxTurn.load(), turn::kMessages);
}

TEST_F(Rotation, PostedMessagesTravelInOrderAtTheStartOfTheNextPacketFollowedByEndOfBlock) {
  ASSERT_TRUE(writer.PostLinkMessage(Icon(2)));
  // The two threads in step, as on a busy PC with two cores: the sender hands an empty turn straight
  // back, so the writer takes a message posted at its own turn at once instead of waiting for another's.
  for (int i = 0; i < 4 && library.Sent().empty(); ++i) {
    writer.Pass();
    sender.Pass();
  }
  ASSERT_EQ(library.Sent().size(), 1u);
  EXPECT_EQ(library.TakeSent()[0][6], 2);
  // Messages posted at another producer's turn wait in the queue and go together.
  link.TxTurn.store(turn::kScreen);
  for (uint8_t i : {4, 6}) {
    ASSERT_TRUE(writer.PostLinkMessage(Icon(i)));
    writer.Pass();  // not its turn: takes the slot into its queue
  }
  EXPECT_EQ(writer.QueuedCount(), 2u);
  link.TxTurn.store(turn::kSender);
  sender.Pass();  // nothing filled: turn back to 0
  Cycle();
  auto sent = library.TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  Bytes expected;
  for (uint8_t i : {4, 6}) {
    LinkMessage m = Icon(i);
    expected.insert(expected.end(), m.begin(), m.end());
  }
  expected.push_back(0xFE);
  EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 33), expected);
  EXPECT_EQ(link.TxHalf.load(), 0);  // two blocks sent: the next fills the first half again
  Cycle();
  EXPECT_TRUE(library.Sent().empty());
}

// On a busy PC the writer's thread may first run after the link is up and a message was posted.
TEST_F(Rotation, AMessagePostedBeforeTheWriterFirstRunsIsKept) {
  ASSERT_TRUE(writer.PostLinkMessage(Icon(2)));
  writer.Start(/*suspended=*/false);
  auto until = [](const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  // This thread stands in for the sender: given the turn with nothing filled, it hands it back.
  EXPECT_TRUE(until([&] {
    if (link.TxFill.load() == kLinkMessageSize) return true;
    if (link.TxTurn.load() == turn::kSender && link.TxFill.load() == 0) link.TxTurn.store(turn::kMessages);
    return false;
  }));
  writer.RequestTerminate();
  writer.Join();
}

TEST_F(Rotation, TurnGoesToFilesThenScreenThenSender) {
  link.ScreenChunkReady.store(true);
  writer.Pass();
  EXPECT_EQ(link.TxTurn.load(), turn::kScreen);
  link.TxTurn.store(turn::kMessages);
  link.ClipboardPending.store(true);
  writer.Pass();
  EXPECT_EQ(link.TxTurn.load(), turn::kFiles);
  // The sender hands a closed half's turn to the file writer when it has work.
  link.TxTurn.store(turn::kSender);
  link.TxFill.store(16);
  sender.Pass();
  EXPECT_EQ(link.TxTurn.load(), turn::kFiles);
}

TEST_F(Rotation, The201stMessageWaitsInTheSlotUntilTheQueueIsFlushed) {
  link.TxTurn.store(turn::kScreen);  // another producer keeps the turn
  for (int i = 0; i < 201; ++i) {
    ASSERT_TRUE(writer.PostLinkMessage(Icon(static_cast<uint8_t>(i))));
    writer.Pass();
  }
  EXPECT_EQ(writer.QueuedCount(), 200u);
  EXPECT_EQ(shown, (std::vector<std::string>{"Error:UI Message > 200"}));
  link.TxTurn.store(turn::kMessages);
  writer.Pass();  // flush 200 messages
  EXPECT_EQ(link.TxFill.load(), 3200u);
  link.TxTurn.store(turn::kSender);
  writer.Pass();  // now the waiting message is taken
  EXPECT_EQ(writer.QueuedCount(), 1u);
}

TEST_F(Rotation, LinkDownDiscardsTheSlotButKeepsTheQueue) {
  link.TxTurn.store(turn::kScreen);
  for (uint8_t i : {1, 2, 3}) {
    writer.PostLinkMessage(Icon(i));
    writer.Pass();
  }
  link.LinkUp.store(false);
  writer.PostLinkMessage(Icon(9));
  writer.Pass();
  EXPECT_EQ(link.TxTurn.load(), turn::kMessages);  // held at 0 while down
  EXPECT_EQ(writer.QueuedCount(), 3u);
  EXPECT_TRUE(writer.PostLinkMessage(Icon(10)));  // the slot was emptied
  writer.Pass();
  link.LinkUp.store(true);
  Cycle();
  auto sent = library.TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][6], 1);
  EXPECT_EQ(sent[0][22], 2);
  EXPECT_EQ(sent[0][38], 3);
  EXPECT_EQ(sent[0][48], 0xFE);
}

TEST_F(Rotation, FullSlotForThreeSecondsDropsTheMessageWithAMessageBox) {
  ASSERT_TRUE(writer.PostLinkMessage(Icon(1)));
  EXPECT_FALSE(writer.PostLinkMessage(Icon(2)));
  EXPECT_EQ(shown, (std::vector<std::string>{"Error!!! UI Message Miss."}));
  EXPECT_EQ(clock.Slept(), 3000u);
}

// Where a Sleep lasts a 15.6 ms tick, the 3 s are still 3 s on the clock (3000 ticks would be 47 s).
TEST(PostLinkMessage, AFullSlotIsGivenUpAfterThreeSecondsOnTheClockWhateverASleepLasts) {
  LinkContext link;
  link.LinkUp.store(true);
  auto stepping = std::make_shared<testing::InstantClock>();
  platform::TickRoundingClock windows_clock(stepping, platform::TimerTick(15.6));
  std::vector<std::string> shown;
  TMEMThread writer(link, windows_clock, testing::RunInPlace,
                    [&](const std::string& m) { shown.push_back(m); });
  ASSERT_TRUE(writer.PostLinkMessage(Icon(1)));
  EXPECT_FALSE(writer.PostLinkMessage(Icon(2)));
  EXPECT_EQ(shown, (std::vector<std::string>{"Error!!! UI Message Miss."}));
  EXPECT_GE(stepping->NowMs(), 3000u);
  EXPECT_LE(stepping->NowMs(), 3016u);
}

TEST_F(Rotation, SenderHoldsTheTurnWhileTheLibraryQueueIsAbove190) {
  library.SetTxQueueLength(191);
  link.TxTurn.store(turn::kSender);
  link.TxFill.store(16);
  EXPECT_EQ(sender.Pass(), 0u);  // sends, learns the queue length 191
  ASSERT_EQ(library.TakeSent().size(), 1u);
  link.TxTurn.store(turn::kSender);
  link.TxFill.store(16);
  EXPECT_EQ(sender.Pass(), 100u);
  EXPECT_EQ(sender.Pass(), 100u);
  EXPECT_TRUE(library.Sent().empty());
  EXPECT_EQ(link.TxTurn.load(), turn::kSender);
  library.SetTxQueueLength(190);
  EXPECT_EQ(sender.Pass(), 100u);  // the poll that reports 190
  EXPECT_EQ(sender.Pass(), 0u);
  EXPECT_EQ(library.Sent().size(), 1u);
}

// The file thread sends its data packets to the library itself, at its turn. The block that holds the
// file's header must be in the library's queue before that turn comes, or the data overtakes it.
TEST(SenderTurn, TheBlockIsQueuedBeforeTheTurnPasses) {
  struct TurnAtSend : testing::FakeLinkLibrary {
    explicit TurnAtSend(LinkContext& link) : link(link) {}
    int32_t SendData(int32_t id, const uint8_t* packet) override {
      if (packet) turns.push_back(link.TxTurn.load());
      return FakeLinkLibrary::SendData(id, packet);
    }
    LinkContext& link;
    std::vector<uint8_t> turns;
  };
  LinkContext link;
  TurnAtSend library(link);
  testing::InstantClock clock;
  TKLYThread sender(link, library, clock, testing::RunInPlace);
  link.LinkUp.store(true);
  link.FilesQueued.store(1);
  link.TxTurn.store(turn::kSender);
  link.TxFill.store(16);
  sender.Pass();
  EXPECT_EQ(library.turns, std::vector<uint8_t>{turn::kSender});
  EXPECT_EQ(link.TxTurn.load(), turn::kFiles);
}

// A sender that took its turn and then stalls (here inside the library call, as behind the file
// thread's packet) while the link goes down and comes up again: the half it holds was filled for the
// old link. It must not reach the library after the link-up reset, and the new cycle the reset started
// (turn 0, half 0) must not be overwritten when the sender resumes.
TEST(SenderTurn, TheLinkUpResetWaitsForAStalledSenderAndItsHalfStaysBehindTheReset) {
  struct StallingLibrary : testing::FakeLinkLibrary {
    int32_t SendData(int32_t id, const uint8_t* packet) override {
      if (packet) {
        entered.store(true);
        std::unique_lock lock(gate_mutex);
        gate.wait(lock, [&] { return open; });
        copied_after_reset.push_back(reset_done.load());
      }
      return FakeLinkLibrary::SendData(id, packet);
    }
    std::atomic<bool> entered{false}, reset_done{false};
    std::mutex gate_mutex;
    std::condition_variable gate;
    bool open = false;
    std::vector<bool> copied_after_reset;
  };
  LinkContext link;
  StallingLibrary library;
  testing::InstantClock clock;
  TKLYThread sender(link, library, clock, testing::RunInPlace);
  link.LinkUp.store(true);
  link.TxTurn.store(turn::kSender);
  ASSERT_TRUE(TxAppender(link).Append(Icon(1)));  // a message of the old link, in half 0

  std::thread stalled([&] { sender.Pass(); });
  ASSERT_TRUE(test_support::Eventually([&] { return library.entered.load(); }));
  link.LinkUp.store(false);  // the link went down; status 1 brings the reset
  const LinkMessage next = Icon(2);
  const Bytes fresh(next.begin(), next.end());
  std::thread reset([&] {
    link.ResetTransmitAndReceive();
    library.reset_done.store(true);
    // The new cycle: the message writer appends to half 0 and the screen takes the turn.
    TxAppender(link).Append(fresh);
    link.TxTurn.store(turn::kScreen);
  });
  // Where the reset does not wait for the sender, it is done at once; where it waits, this runs out.
  test_support::Eventually([&] { return library.reset_done.load(); }, 200);
  {
    std::lock_guard lock(library.gate_mutex);
    library.open = true;
  }
  library.gate.notify_all();
  stalled.join();
  reset.join();

  EXPECT_EQ(library.copied_after_reset, std::vector<bool>{false});
  EXPECT_EQ(link.TxTurn.load(), turn::kScreen);
  EXPECT_EQ(link.TxHalf.load(), 0);
  EXPECT_EQ(link.TxFill.load(), fresh.size());
  auto half = link.TxHalfArea(0);
  EXPECT_EQ(Bytes(half.begin(), half.begin() + fresh.size()), fresh);
}

TEST_F(Rotation, SyncBlocksOnlyBehindAnEmptyQueue) {
  link.LinkUp.store(false);
  link.SyncNeeded.store(true);
  library.SetTxQueueLength(2);
  EXPECT_EQ(sender.Pass(), 100u);
  EXPECT_TRUE(library.Sent().empty());
  library.SetTxQueueLength(0);
  sender.Pass();
  sender.Pass();
  auto sent = library.TakeSent();
  ASSERT_EQ(sent.size(), 2u);  // hello repeats while not linked
  EXPECT_TRUE(IsSyncBlock(sent[0]));
  EXPECT_EQ(sent[0][0], kSyncHello);
  EXPECT_TRUE(link.SyncNeeded.load());

  link.LinkUp.store(true);
  EXPECT_EQ(sender.Pass(), 0u) << "after the SyncUp the sender serves the turns without a pause";
  sent = library.TakeSent();
  ASSERT_EQ(sent.size(), 1u);  // one SyncUp, then no more
  EXPECT_EQ(sent[0][kSyncLength - 1], kSyncUp);
  EXPECT_FALSE(link.SyncNeeded.load());

  // Without a channel no sync block goes out and the poll repeats.
  link.SyncNeeded.store(true);
  library.SetChannelOpen(false);
  EXPECT_EQ(sender.Pass(), 100u);
  EXPECT_TRUE(link.SyncNeeded.load());
}

TEST(PostLinkMessage, TwoPostersNeverLoseOrMixMessages) {
  LinkContext link;
  testing::InstantClock clock;
  // Both posters may time out on a busy slot and report it.
  std::mutex shown_mutex;
  std::vector<std::string> shown;
  TMEMThread writer(link, clock, testing::RunInPlace, [&](const std::string& m) {
    std::lock_guard lock(shown_mutex);
    shown.push_back(m);
  });
  link.LinkUp.store(true);
  link.TxTurn.store(turn::kScreen);
  std::atomic<bool> done{false};
  std::vector<LinkMessage> taken;
  std::thread consumer([&] {
    // Drain the queue into `taken` as a stand-in for the turn cycle.
    while (!done.load() || writer.QueuedCount() > 0) {
      writer.Pass();
      if (writer.QueuedCount() == 100) {
        link.TxFill.store(0);
        link.TxTurn.store(turn::kMessages);
        writer.Pass();
        auto half = link.TxHalfArea(0);
        for (size_t i = 0; i < 100; ++i) {
          LinkMessage m;
          std::copy(half.begin() + i * 16, half.begin() + i * 16 + 16, m.begin());
          taken.push_back(m);
        }
        link.TxTurn.store(turn::kScreen);
      }
      std::this_thread::yield();
    }
  });
  auto post = [&](uint8_t tag) {
    for (int i = 0; i < 50; ++i) {
      LinkMessage m;
      m.fill(tag);
      m[1] = static_cast<uint8_t>(i);
      while (!writer.PostLinkMessage(m)) {
      }
    }
  };
  std::thread a(post, uint8_t{0xA1});
  std::thread b(post, uint8_t{0xB2});
  a.join();
  b.join();
  done.store(true);
  consumer.join();
  ASSERT_EQ(taken.size(), 100u);
  int next[2] = {0, 0};
  for (const LinkMessage& m : taken) {
    int who = m[0] == 0xA1 ? 0 : 1;
    EXPECT_EQ(m[1], next[who]++);                           // each poster's messages in its own order
    for (size_t i = 2; i < 16; ++i) EXPECT_EQ(m[i], m[0]);  // never a mix of two
  }
}

}  // namespace
}  // namespace halvex::tray

namespace halvex::tray {
namespace {

TEST(ClipboardTurn, TextThatDoesNotFitWaitsForTheNextBlockAndTooLongTextIsCut) {
  LinkContext link;
  testing::InstantClock clock;
  TFILEThread files(link, RotationTurn(link, turn::kFiles), clock, testing::RunInPlace);
  link.LinkUp.store(true);

  // 60000 bytes of messages already in the half: a 10000-byte text does not fit behind them.
  link.TxFill.store(60000);
  link.TxTurn.store(turn::kFiles);
  files.SendClipboardText(std::u16string(5000, u'x'));
  files.Pass();
  EXPECT_EQ(link.TxFill.load(), 60000u);
  EXPECT_TRUE(link.ClipboardPending.load());
  EXPECT_EQ(link.TxTurn.load(), turn::kSender);
  // The next block starts empty: the text goes there whole.
  link.TxFill.store(0);
  link.TxTurn.store(turn::kFiles);
  files.Pass();
  EXPECT_EQ(link.TxFill.load(), 4u + 10000u);
  EXPECT_FALSE(link.ClipboardPending.load());

  // More than a block can carry: cut to whole code units within the block, EndOfBlock still fits.
  link.TxFill.store(0);
  link.TxTurn.store(turn::kFiles);
  files.SendClipboardText(std::u16string(40000, u'y'));
  files.Pass();
  EXPECT_EQ(link.TxFill.load(), 4u + kMaxClipboardTextBytes);
  EXPECT_LE(link.TxFill.load(), kMaxTxFill);
  auto half = link.TxHalfArea(link.TxHalf.load());
  EXPECT_EQ(half[0], 0x91);
  EXPECT_EQ(size_t{half[1]} << 8 | half[2], kMaxClipboardTextBytes);
  EXPECT_EQ(kMaxClipboardTextBytes % 2, 0u);

  // A surrogate pair across the cut goes neither half: the text ends before it.
  link.TxFill.store(0);
  link.TxTurn.store(turn::kFiles);
  files.SendClipboardText(std::u16string(kMaxClipboardTextUnits - 1, u'z') + u"\U0001F600 and more");
  files.Pass();
  EXPECT_EQ(size_t{half[1]} << 8 | half[2], kMaxClipboardTextBytes - 2);
  EXPECT_EQ(half[4 + kMaxClipboardTextBytes - 4], 'z');
}

}  // namespace
}  // namespace halvex::tray
