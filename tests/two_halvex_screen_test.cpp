// Screen sharing between two Halvex programs in one process over the cable model: the stream runs
// while the test reads A's viewer bitmap from another thread (as the virtual PC's control does), and
// B's screen keeps changing; the viewer ends up holding B's screen. Under ThreadSanitizer this is the
// check that the receive thread's pixel writes, the UI thread's resizing and outside reads share the
// bitmap without a race.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "tests/support/two_halvex_in_process.h"

namespace halvex::e2e {
namespace {

// What both programs show when the viewer does not match: whether the stream still runs or the
// picture went stale.
std::string StreamState(HalvexPc& a, HalvexPc& b, const platform::IndexedImage& shown,
                        const platform::IndexedImage& expected) {
  size_t differing = 0, first = 0;
  const size_t pixels = std::min(shown.Pixels().size(), expected.Pixels().size());
  for (size_t i = 0; i < pixels; ++i) {
    if (shown.Pixels()[i] == expected.Pixels()[i]) continue;
    if (differing++ == 0) first = i;
  }
  const auto width = static_cast<size_t>(std::max(expected.width(), 1));
  std::ostringstream out;
  out << "viewer " << shown.width() << "x" << shown.height() << ", " << differing << " pixels differ";
  if (differing != 0) out << " from (" << first % width << "," << first / width << ")";
  out << "; A: linked " << a.LinkUp() << ", image valid " << a.form()->link().PipImageValid.load()
      << ", frames shown " << a.form()->screen().FramesShown() << ", tray " << a.form()->TrayIndex()
      << "; B: linked " << b.LinkUp() << ", ScrCommand " << int{b.form()->ScrCommand()} << ", tray "
      << b.form()->TrayIndex();
  return out.str();
}

TEST_F(TwoHalvex, ViewerFollowsThePeersChangingScreen) {
  a_->Start();
  b_->Start();
  ASSERT_TRUE(BothSettled());
  a_->pc().ui().ClickMenuItem("nPIP");
  ASSERT_TRUE(Eventually([&] { return a_->form()->link().PipImageValid.load(); }, 10000));
  // B runs its stream (a leftover hello of B's start makes A ask again: B starts over from 12).
  EXPECT_TRUE(Eventually([&] { return b_->form()->ScrCommand() <= 1; }, 5000));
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
      15000))
      << StreamState(*a_, *b_, bitmap.Snapshot(), expected);
  a_->pc().ui().CloseForm("SCRForm");
  EXPECT_TRUE(Eventually([&] { return b_->form()->ScrCommand() == 15; }, 5000));
}

// A restart (the viewer opened again) gives the viewer B's whole screen, white areas too: coded against
// a white reference, the white of B's screen was never sent and A's viewer kept what it showed there
// before (a program that restarted left half of the viewer wrong).
TEST_F(TwoHalvex, AReopenedViewerGetsTheWholeScreenWhiteAreasIncluded) {
  a_->Start();
  b_->Start();
  ASSERT_TRUE(BothSettled());
  platform::ImageBitmap& bitmap = a_->form()->screen().viewer().image().Bitmap();
  auto shows_b = [&] {
    platform::IndexedImage expected = b_->pc().screen().Indices();
    return Eventually(
        [&] {
          auto shown = bitmap.Snapshot();
          return shown.width() == expected.width() &&
                 std::equal(shown.Pixels().begin(), shown.Pixels().end(), expected.Pixels().begin());
        },
        15000);
  };
  b_->pc().screen().Fill(0, 0, 1920, 1080, {255, 255, 255});
  b_->pc().screen().Fill(200, 100, 800, 600, {255, 0, 0});
  a_->pc().ui().ClickMenuItem("nPIP");
  ASSERT_TRUE(shows_b()) << StreamState(*a_, *b_, bitmap.Snapshot(), b_->pc().screen().Indices());
  a_->pc().ui().CloseForm("SCRForm");
  ASSERT_TRUE(Eventually([&] { return b_->form()->ScrCommand() == 15; }, 5000));
  // While nobody watches, B's red box turns white; the viewer's bitmap still holds it.
  b_->pc().screen().Fill(200, 100, 800, 600, {255, 255, 255});
  a_->pc().ui().ClickMenuItem("nPIP");
  EXPECT_TRUE(shows_b()) << StreamState(*a_, *b_, bitmap.Snapshot(), b_->pc().screen().Indices());
}

}  // namespace
}  // namespace halvex::e2e
