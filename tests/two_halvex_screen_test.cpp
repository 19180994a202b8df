// Screen sharing between two Halvex programs in one process over the cable model: the stream runs
// while the test reads A's viewer bitmap from another thread (as the virtual PC's control does), and
// B's screen keeps changing; the viewer ends up holding B's screen. Under ThreadSanitizer this is the
// check that the receive thread's pixel writes, the UI thread's resizing and outside reads share the
// bitmap without a race.
#include <gtest/gtest.h>

#include <thread>

#include "tests/two_halvex_fixture.h"

namespace halvex::e2e {
namespace {

TEST_F(TwoHalvex, ViewerFollowsThePeersChangingScreen) {
  a_->Start();
  b_->Start();
  ASSERT_TRUE(BothSettled());
  a_->pc().ui().ClickMenuItem("nPIP");
  ASSERT_TRUE(Eventually([&] { return a_->form()->link().PipImageValid.load(); }, 10000));
  EXPECT_LE(b_->form()->ScrCommand(), 1);  // B runs its stream
  platform::ImageBitmap& bitmap = a_->form()->screen().viewer().image().Bitmap();
  for (int step = 0; step < 6; ++step) {
    b_->pc().screen().Fill(step * 100, step * 50, 300, 200, {static_cast<uint8_t>(step * 40), 0, 255});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    (void)bitmap.Snapshot();  // a reader beside the receive thread's writes
  }
  platform::IndexedImage expected = b_->pc().screen().Indices();
  EXPECT_TRUE(Eventually(
      [&] {
        auto shown = bitmap.Snapshot();
        return shown.width() == expected.width() &&
               std::equal(shown.Pixels().begin(), shown.Pixels().end(), expected.Pixels().begin());
      },
      15000));
  a_->pc().ui().CloseForm("SCRForm");
  EXPECT_TRUE(Eventually([&] { return b_->form()->ScrCommand() == 15; }, 5000));
}

}  // namespace
}  // namespace halvex::e2e
