// The capture thread's passes: a chunk is built, then appended at the screen's turn; a still screen
// waits the loop's pause before its next frame, a changing one goes on at once.
#include "tray/SCRThread.h"
#include "tray/SCRThread_command.h"

#include <gtest/gtest.h>

#include "platform/steady_clock.h"

namespace halvex::tray {
namespace {

class PaintedScreen : public platform::Screen {
 public:
  platform::ScreenSize Size() override { return {8, 4}; }
  bool Capture(platform::IndexedImage& image) override {
    image.Fill(colour);
    return true;
  }
  uint8_t colour = 0x30;
};

struct CaptureThread {
  CaptureThread() : thread(link, RotationTurn(link, turn::kScreen), command, screen, clock, Inline) {
    link.LinkUp.store(true);
    thread.Begin();
  }
  static void Inline(const std::function<void()>& step) { step(); }
  // Builds a chunk, then appends it at the screen's turn; returns the pause after the append.
  uint32_t NextFrame() {
    EXPECT_EQ(thread.Pass(), 0u);  // built
    EXPECT_TRUE(link.ScreenChunkReady.load());
    link.TxTurn.store(turn::kScreen);
    link.TxFill.store(0);
    return thread.Pass();
  }
  LinkContext link;
  std::atomic<uint8_t> command{scr_command::kRestart};
  PaintedScreen screen;
  platform::SteadyClock clock;
  TSCRThread thread;
};

TEST(TSCRThread, StillScreenPausesAfterEachFrameAndAChangedOneDoesNot) {
  CaptureThread t;
  EXPECT_EQ(t.NextFrame(), 0u);  // the restart sends the whole screen
  EXPECT_EQ(t.NextFrame(), TSCRThread::kStillScreenPauseMs);
  EXPECT_EQ(t.NextFrame(), TSCRThread::kStillScreenPauseMs);
  EXPECT_NE(t.link.TxTurn.load(), turn::kScreen);  // the turn went on: the rotation does not wait
  t.screen.colour = 0x31;
  EXPECT_EQ(t.NextFrame(), 0u);
  EXPECT_EQ(t.NextFrame(), TSCRThread::kStillScreenPauseMs);
}

// After a still frame the thread waits first, then captures: a change made during the pause is in the
// next frame, not one frame later (a capture taken before the pause would still show the old screen).
TEST(TSCRThread, AChangeDuringThePauseAfterAStillFrameGoesInTheNextFrame) {
  CaptureThread t;
  t.NextFrame();
  ASSERT_EQ(t.NextFrame(), TSCRThread::kStillScreenPauseMs);
  t.screen.colour = 0x31;  // during the pause
  EXPECT_EQ(t.thread.Pass(), 0u);
  ASSERT_TRUE(t.link.ScreenChunkReady.load());
  auto chunk = t.thread.encoder()->Chunk();
  ASSERT_GT(chunk.size(), kChunkHeaderSize + 1);
  EXPECT_EQ(chunk[kChunkHeaderSize], screen_code::kRowSelect);
}

// The command's transitions: the transfer window pauses a running stream in one step (a stop that
// comes between a look and a write stays), and a peer's command other than 12 or 15 changes nothing.
TEST(ScrCommandOwner, TransitionsAndThePeersCommands) {
  Doorbell bell;
  ScrCommandOwner command(bell);
  const uint64_t rings = bell.For(waiter::kScreen).Rings();
  command.PauseUnlessStopped();
  EXPECT_EQ(command.Load(), scr_command::kStopped);
  EXPECT_TRUE(command.ApplyFromPeer(scr_command::kRestart));
  EXPECT_EQ(command.Load(), scr_command::kRestart);
  command.Byte().store(scr_command::kNewestA);  // the capture thread runs
  command.PauseUnlessStopped();
  EXPECT_EQ(command.Load(), scr_command::kPaused);
  command.RestartIfPaused();
  EXPECT_EQ(command.Load(), scr_command::kRestart);
  command.Stop();
  command.RestartIfPaused();  // a stop while the window showed stays
  EXPECT_EQ(command.Load(), scr_command::kStopped);
  for (uint8_t other : {uint8_t{0}, uint8_t{1}, uint8_t{13}, uint8_t{7}, uint8_t{0xFF}}) {
    EXPECT_FALSE(command.ApplyFromPeer(other)) << int(other);
    EXPECT_EQ(command.Load(), scr_command::kStopped);
  }
  EXPECT_GT(bell.For(waiter::kScreen).Rings(), rings);
}

}  // namespace
}  // namespace halvex::tray
