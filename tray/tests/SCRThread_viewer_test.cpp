// The viewer "KVM PIP" on a virtual PC: what each pointer, button and wheel action sends to the peer,
// the throttle, the placement and the snapping to the peer's screen. User actions go through the
// virtual PC's control side, as a script drives them.
#include "tray/SCRThread_viewer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/tests/virtual_pc_fixture.h"
#include "tray/SCRThread_encoder.h"

namespace halvex::tray {

// For the comparisons below (found by argument lookup).
bool operator==(const RemoteInput& a, const RemoteInput& b) {
  // EXPECT_EQ on the vectors of inputs compares element by element through this, so a field
  // dropped from the chain could differ without failing a test.
  return a.kind == b.kind && a.flags == b.flags && a.x == b.x && a.y == b.y && a.lock_keys == b.lock_keys;
}
// Printed by gtest when a comparison fails. The int() casts keep byte-sized fields from coming out
// as characters.
std::ostream& operator<<(std::ostream& out, const RemoteInput& r) {
  return out << "{kind " << int(r.kind) << " flags " << int(r.flags) << " " << r.x << "," << r.y << " locks "
             << int(r.lock_keys) << "}";
}

namespace {

using Action = platform::ImageMouseAction;
using Kind = platform::ImageMouseAction::Kind;

class Viewer : public ::testing::Test {
 protected:
  Viewer()
      : port_{*fixture_.pc,
              link_,
              [this](const LinkMessage& m) {
                sent_.push_back(m);
                return true;
              },
              RotationTurn(link_, turn::kNone),
              program_,
              [](const uint8_t*) { return 0; }},
        viewer_(port_) {
    ViewerHooks hooks;
    hooks.transfer_window_visible = [this] { return transfer_visible_; };
    hooks.send_pip_switch_on = [this] { ++pip_switches_; };
    viewer_.SetHooks(hooks);
    viewer_.SetPlacement({40, 50, 700, 500});
    viewer_.FormCreate();
    // The peer's 1920 x 1080 screen in a client area of 960 x 540 (virtual windows have no frame).
    viewer_.image().Bitmap().Resize(1920, 1080);
    viewer_.form().SetBounds({100, 100, 960, 540});
  }
  platform::VirtualUi& ui() { return fixture_.pc->ui(); }
  void Do(Action action) {
    ASSERT_TRUE(ui().MouseOnImage("SCRForm", "SCRImage", action));
    ui().ProcessMessages();
  }
  std::vector<RemoteInput> Sent() {
    std::vector<RemoteInput> inputs;
    for (const auto& m : sent_) {
      EXPECT_EQ(m[0], code::kRemoteInput);
      inputs.push_back(DecodeRemoteInput(m));
    }
    sent_.clear();
    return inputs;
  }

  platform::testing::VirtualPcFixture fixture_{"viewer"};
  LinkContext link_;
  ProgramState program_{[](int) {}};
  std::vector<LinkMessage> sent_;
  FeaturePort port_;
  TSCRForm viewer_;
  bool transfer_visible_ = false;
  int pip_switches_ = 0;
};

TEST(ViewerScaling, PositionsScaleToThePeersScreen) {
  EXPECT_EQ(ScaleToPeer(100, 1920, 960), 200);
  EXPECT_EQ(ScaleToPeer(959, 1920, 960), 1918);
  EXPECT_EQ(ScaleToPeer(539, 1080, 540), 1078);
  // The product has to come before the division: 333 * 1000 / 700 gives 475, while 1000 / 700
  // taken first as integers would leave 333.
  EXPECT_EQ(ScaleToPeer(333, 1000, 700), 475);  // 475.71 truncated
  EXPECT_EQ(ScaleToPeer(-40, 1920, 960), 0);    // captured left of the image
  EXPECT_EQ(ScaleToPeer(10, 1920, 0), 0);       // no image area yet
}

TEST_F(Viewer, ButtonsAndClicksAreSentAtOnceWithScaledPositions) {
  Do({Kind::kDown, platform::MouseButton::kLeft, 100, 50});
  Do({Kind::kUp, platform::MouseButton::kLeft, 959, 539});
  Do({Kind::kDown, platform::MouseButton::kRight, 0, 0});
  Do({Kind::kUp, platform::MouseButton::kRight, 0, 0});
  Do({Kind::kDown, platform::MouseButton::kMiddle, 480, 270});
  Do({Kind::kUp, platform::MouseButton::kMiddle, 480, 270});
  EXPECT_EQ(Sent(), (std::vector<RemoteInput>{{4, 0x02, 200, 100, 0},
                                              {4, 0x04, 1918, 1078, 0},
                                              {4, 0x08, 0, 0, 0},
                                              {4, 0x10, 0, 0, 0},
                                              {4, 0x20, 960, 540, 0},
                                              {4, 0x40, 960, 540, 0}}));
  // A double click reaches the peer as its two clicks, which the peer's system takes for one double
  // click: no kind 9 between them (the peer's full double click made it three clicks).
  Do({Kind::kDoubleClick, platform::MouseButton::kLeft, 10, 10});
  EXPECT_EQ(Sent(),
            (std::vector<RemoteInput>{
                {4, 0x02, 20, 20, 0}, {4, 0x04, 20, 20, 0}, {4, 0x02, 20, 20, 0}, {4, 0x04, 20, 20, 0}}));
  ASSERT_TRUE(ui().WheelOnForm("SCRForm", true));
  ASSERT_TRUE(ui().WheelOnForm("SCRForm", false));
  ui().ProcessMessages();
  EXPECT_EQ(Sent(), (std::vector<RemoteInput>{{3, 1, 0, 0, 0}, {3, 0, 0, 0, 0}}));
}

TEST_F(Viewer, EnteringStartsTheTimerAndSendsTheLockKeys) {
  fixture_.pc->input().SetToggle(platform::virtual_key::kCapital, true);
  Do({Kind::kEnter});
  EXPECT_TRUE(viewer_.MouseTimerEnabled());
  EXPECT_TRUE(program_.PipControl());
  EXPECT_EQ(Sent(), (std::vector<RemoteInput>{{6, 0, 0, 0, lock_bit::kCaps | 8}}));
  Do({Kind::kLeave});
  EXPECT_FALSE(viewer_.MouseTimerEnabled());
  EXPECT_FALSE(program_.PipControl());
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Viewer, MovesAreThrottledToTheLastPositionPerTick) {
  Do({Kind::kEnter});
  Sent();
  // Ten moves from 10,5 to 100,50. Just the last one survives until the tick, scaled to 200,100.
  for (int x = 10; x <= 100; x += 10) Do({Kind::kMove, platform::MouseButton::kLeft, x, x / 2});
  EXPECT_TRUE(Sent().empty());
  // The handler is called directly, so the test does not depend on real time passing.
  viewer_.MouseTimerTimer();
  EXPECT_EQ(Sent(), (std::vector<RemoteInput>{{4, 0, 200, 100, 0}}));
  viewer_.MouseTimerTimer();  // no move since: nothing
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Viewer, PressOverTheImageAndReleaseOutsideTheWindow) {
  Do({Kind::kEnter});
  Sent();
  Do({Kind::kDown, platform::MouseButton::kLeft, 10, 10});
  // The captured pointer leaves the window (client origin 100,100 on the screen): once kind 7.
  Do({Kind::kMove, platform::MouseButton::kLeft, -300, 20});
  Do({Kind::kMove, platform::MouseButton::kLeft, -310, 20});
  EXPECT_FALSE(program_.PipControl());
  Do({Kind::kUp, platform::MouseButton::kLeft, -310, 20});
  EXPECT_EQ(Sent(), (std::vector<RemoteInput>{{4, 0x02, 20, 20, 0}, {7, 0, 0, 0, 0}, {10, 0x04, 0, 40, 0}}));
  viewer_.MouseTimerTimer();  // moves outside do not count
  EXPECT_TRUE(Sent().empty());
  // Back inside: the peer is told the pointer is back, with this PC's lock keys (0 turned the peer's
  // off), and keystrokes go there again.
  fixture_.pc->input().SetToggle(platform::virtual_key::kNumLock, true);
  Do({Kind::kMove, platform::MouseButton::kLeft, 30, 30});
  EXPECT_EQ(Sent(), (std::vector<RemoteInput>{{6, 0, 0, 0, lock_bit::kNum | 8}}));
  EXPECT_TRUE(program_.PipControl());
  // A release on the window's edge still counts as inside (edges included).
  Do({Kind::kUp, platform::MouseButton::kLeft, 960, 540});
  EXPECT_EQ(Sent()[0].kind, remote_kind::kMove);
}

// Another window takes the capture while buttons are held: their releases never come to the viewer,
// so it tells the peer they are up.
TEST_F(Viewer, ALostCaptureReleasesThePeersButtons) {
  Do({Kind::kDown, platform::MouseButton::kLeft, 10, 10});
  Do({Kind::kDown, platform::MouseButton::kRight, 10, 10});
  Do({Kind::kUp, platform::MouseButton::kRight, 10, 10});
  Sent();
  Do({Kind::kCaptureLost});
  EXPECT_EQ(Sent(), (std::vector<RemoteInput>{{10, 0x04, 0, 0, 0}}));
  Do({Kind::kCaptureLost});  // nothing held any more
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Viewer, EverythingIsIgnoredWhileTheTransferWindowShows) {
  transfer_visible_ = true;
  Do({Kind::kEnter});
  Do({Kind::kMove, platform::MouseButton::kLeft, 5, 5});
  Do({Kind::kDown, platform::MouseButton::kLeft, 5, 5});
  Do({Kind::kUp, platform::MouseButton::kLeft, 5, 5});
  Do({Kind::kDoubleClick, platform::MouseButton::kLeft, 5, 5});
  ui().WheelOnForm("SCRForm", true);
  ui().ProcessMessages();
  // Run by hand although the timer is off, to show that the ignored move left no position waiting.
  viewer_.MouseTimerTimer();
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(viewer_.MouseTimerEnabled());
  // Closing sends no stop message and no PIP switch.
  link_.LinkUp.store(true);
  viewer_.form().Show();
  viewer_.form().Close();
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(pip_switches_, 0);
}

TEST_F(Viewer, ShowPlacesTheWindowAndResizingSnapsToThePeersScreen) {
  viewer_.form().Show();
  EXPECT_EQ(viewer_.form().GetBounds(), (platform::Bounds{40, 50, 700, 500}));
  viewer_.image().Bitmap().Resize(800, 600);
  // Before the first chunk the window keeps any size.
  ASSERT_TRUE(ui().ResizeForm("SCRForm", 1200, 900));
  ui().ProcessMessages();
  EXPECT_EQ(viewer_.form().GetBounds().width, 1200);
  // This flag turns the snapping on. Of the 1300 x 500 asked for, the width is cut to the peer's
  // 800, while 500 is below the peer's 600 and stays.
  link_.PipImageValid.store(true);
  ASSERT_TRUE(ui().ResizeForm("SCRForm", 1300, 500));
  ui().ProcessMessages();
  platform::Bounds client = viewer_.form().ClientBounds();
  EXPECT_EQ(client.width, 800);
  EXPECT_EQ(client.height, 500);
  EXPECT_EQ(viewer_.image().Width(), 800);
}

TEST_F(Viewer, ClosingStoresThePlacementAndStopsThePeerOnlyWhenLinked) {
  viewer_.form().Show();
  viewer_.form().SetBounds({11, 22, 333, 444});
  viewer_.form().Close();  // link down
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(viewer_.Placement(), (platform::Bounds{11, 22, 333, 444}));
  EXPECT_EQ(pip_switches_, 1);
  link_.LinkUp.store(true);
  viewer_.form().Show();
  Do({Kind::kEnter});
  sent_.clear();
  viewer_.form().Close();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0], EncodePeerState({scr_command::kStopped, 0, 0, 0}));
  EXPECT_EQ(sent_[0][1], 0x0F);
  EXPECT_FALSE(viewer_.MouseTimerEnabled());
  EXPECT_EQ(pip_switches_, 2);
}

}  // namespace
}  // namespace halvex::tray
