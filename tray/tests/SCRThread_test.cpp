// The capture thread's passes: a chunk is built, then appended at the screen's turn; a still screen
// waits the loop's pause before its next frame, a changing one goes on at once.
#include "tray/SCRThread.h"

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
  EXPECT_EQ(t.NextFrame(), 0u);  // the restart codes CaptureA against the cleared reference
  EXPECT_EQ(t.NextFrame(), 0u);  // the first capture against that
  EXPECT_EQ(t.NextFrame(), TSCRThread::kStillScreenPauseMs);
  EXPECT_EQ(t.NextFrame(), TSCRThread::kStillScreenPauseMs);
  EXPECT_NE(t.link.TxTurn.load(), turn::kScreen);  // the turn went on: the rotation does not wait
  t.screen.colour = 0x31;
  // The capture taken at the last frame end still shows the old colour; the next one has changed.
  EXPECT_EQ(t.NextFrame(), TSCRThread::kStillScreenPauseMs);
  EXPECT_EQ(t.NextFrame(), 0u);
}

}  // namespace
}  // namespace halvex::tray
