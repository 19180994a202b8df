// Keyboard and mouse sharing end to end: two Halvex programs on two virtual PCs plugged into the
// halvex-cable daemon. The user's mouse and keyboard on A (scripted as hardware input) go through A's
// hooks to the cable and come out on B as B's hardware input; the pointer crosses to B and back, and
// no key A forwarded stays held on B once forwarding ends. Remote control works without B's program.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_pc_control.h"
#include "tests/link_library_instance.h"
#include "tests/support/linked.h"
#include "tests/support/push_until_it_crosses.h"
#include "tests/support/two_programs.h"
#include "tray/tests/halvex_on_pc.h"

namespace halvex::e2e {
namespace {

using platform::CursorPoint;
using test_support::PushUntilItCrosses;
using tray::testing::Eventually;

// One PC on a cable end of the daemon, with its program running in this process.
class PcOnCable {
 public:
  PcOnCable(const std::filesystem::path& root, const std::string& address,
            const std::vector<std::pair<std::string, std::string>>& settings = {}) {
    platform::VirtualPcConfig config;
    config.root = root;
    config.cable_address = address;
    for (const auto& [key, value] : settings) EXPECT_TRUE(config.Set(key, value)) << key;
    pc_ = std::make_unique<platform::VirtualPc>(config);
    control_ = std::make_unique<platform::VirtualPcControl>(*pc_);
    StartProgram();
  }
  ~PcOnCable() {
    program_.reset();
    library_.reset();
  }
  void StartProgram() {
    library_ = std::make_unique<tray::InstanceLinkLibrary>(*pc_);
    program_ = std::make_unique<tray::testing::HalvexOnPc>(*pc_, *library_);
  }
  void CloseProgram() {
    program_.reset();
    library_.reset();
  }
  std::string Do(const std::string& command) { return control_->Execute(command); }
  tray::testing::TKVMFormProbe& form() { return *program_->form(); }
  const tray::KmState& km() { return form().km().state(); }
  platform::VirtualInput& input() { return pc_->input(); }
  bool Linked() { return program_ && test_support::Linked(form().link()); }
  bool Held(uint8_t key) { return input().KeyState(key) < 0; }
  bool Visible(const std::string& form_name) { return pc_->ui().FindForm(form_name)->visible; }
  bool Active(const std::string& form_name) { return pc_->ui().FindForm(form_name)->active; }

 private:
  std::unique_ptr<platform::VirtualPc> pc_;
  std::unique_ptr<platform::VirtualPcControl> control_;
  std::unique_ptr<tray::InstanceLinkLibrary> library_;
  std::unique_ptr<tray::testing::HalvexOnPc> program_;
};

class KmSharingOverHalvexCable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cable_.Plug());
    a_ = std::make_unique<PcOnCable>(folder_.path() / "pc-a", cable_.End('a'), ASettings());
    b_ = std::make_unique<PcOnCable>(folder_.path() / "pc-b", cable_.End('b'));
    // The cable's A end has B on its right, the B end has A on its left.
    ASSERT_TRUE(Eventually([&] { return a_->Linked() && b_->Linked(); }, 30000));
    ASSERT_TRUE(Eventually([&] { return a_->form().drive().PeerSide.load() == 2; }));
  }
  // pc.conf settings of A's PC.
  virtual std::vector<std::pair<std::string, std::string>> ASettings() { return {}; }
  // A's user pushes past A's right edge from (x, y); B takes the pointer.
  void CrossToB(int32_t x, int32_t y) {
    EXPECT_EQ(a_->Do("click-menu nKMS"), "ok\n");
    ASSERT_TRUE(Eventually([&] { return b_->km().KmArmed() && b_->Visible("MouseHide"); }));
    a_->Do("user-mouse-to " + std::to_string(x) + " " + std::to_string(y));
    PushPastTheRightEdge();
    ASSERT_TRUE(Eventually([&] { return a_->km().KmOnPeer(); })) << a_->Do("input-events");
    ASSERT_TRUE(Eventually([&] { return !b_->Visible("MouseHide") && !b_->km().EdgeEntering(); }));
  }
  // A's user pushes 30 pixels to the right until the crossing begins; the answer to the push that
  // crossed.
  std::string PushPastTheRightEdge() {
    std::string answer;
    PushUntilItCrosses([&] { answer = a_->Do("user-mouse 30 0"); },
                       [&] { return a_->km().EdgeSwitching() || a_->km().KmOnPeer(); });
    return answer;
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    cable_.Stop();
  }

  platform::testing::TempFolder folder_{"km-cable"};
  test_support::CableProcess cable_{folder_.path(), HALVEX_CABLE_PROGRAM};
  std::unique_ptr<PcOnCable> a_, b_;
};

TEST_F(KmSharingOverHalvexCable, PointerAndKeysCrossToBAndThePointerComesBack) {
  EXPECT_EQ(a_->Do("click-menu nKMS"), "ok\n");
  ASSERT_TRUE(Eventually([&] { return b_->km().KmArmed() && b_->Visible("MouseHide"); }));
  EXPECT_TRUE(a_->km().KmArmed());

  // A's user pushes past the right edge: A parks, B takes the pointer at its left edge.
  a_->Do("user-mouse-to 1900 540");
  EXPECT_EQ(PushPastTheRightEdge(), "cursor x=1919 y=1079\nok\n");
  ASSERT_TRUE(Eventually([&] { return a_->km().KmOnPeer(); }));
  EXPECT_TRUE(a_->Visible("MouseHide"));
  EXPECT_FALSE(a_->Active("MouseHide")) << "shown without taking the focus";
  ASSERT_TRUE(Eventually([&] { return !b_->Visible("MouseHide") && !b_->km().EdgeEntering(); }));
  EXPECT_EQ(b_->input().CursorPosition(), (CursorPoint{8, 537}));

  // A's relative moves move B's cursor; A's own pointer stays parked.
  EXPECT_EQ(a_->Do("user-mouse 50 20"), "cursor x=1919 y=1079\nok\n");
  EXPECT_EQ(a_->Do("user-mouse 300 -10"), "cursor x=1919 y=1079\nok\n");  // cut to 125 per report
  ASSERT_TRUE(Eventually([&] { return b_->input().CursorPosition() == CursorPoint{183, 547}; }));

  // Keys typed on A reach B's key state, not A's.
  a_->Do("user-key 0xA0 down");
  a_->Do("user-key 0x41 down");
  ASSERT_TRUE(Eventually([&] { return b_->Held('A') && b_->Held(platform::virtual_key::kShift); }));
  EXPECT_FALSE(a_->Held('A'));
  a_->Do("user-key 0x41 up");
  a_->Do("user-key 0xA0 up");
  ASSERT_TRUE(Eventually([&] { return !b_->Held('A') && !b_->Held(platform::virtual_key::kShift); }));

  // A key still down on A when B's pointer leaves through B's left edge: the pointer comes back to A
  // at its right edge, and B does not keep the key.
  a_->Do("user-key 0x42 down");
  ASSERT_TRUE(Eventually([&] { return b_->Held('B'); }));
  a_->Do("user-mouse -100 0");
  a_->Do("user-mouse -100 0");  // B's cursor at x = -17: past B's left edge
  ASSERT_TRUE(Eventually(
      [&] { return !a_->km().KmOnPeer() && !a_->Visible("MouseHide") && !a_->km().EdgeEntering(); }));
  EXPECT_EQ(a_->input().CursorPosition(), (CursorPoint{1908, 546}));
  EXPECT_TRUE(Eventually([&] { return !b_->Held('B'); })) << "the release report";
  EXPECT_TRUE(Eventually([&] { return b_->km().KmOnPeer(); })) << "B now forwards to A";
  a_->Do("user-key 0x42 up");
  // A's mouse is A's own again.
  EXPECT_EQ(a_->Do("user-mouse -8 4"), "cursor x=1900 y=550\nok\n");
}

TEST_F(KmSharingOverHalvexCable, RemoteControlWithoutThePeerProgramUntilShiftEscape) {
  a_->input().SetCursorPosition(5, 5);  // so the centring at the end of A's teardown shows
  b_->CloseProgram();
  // B's goodbye: A drops its link state, which ends with the cursor centred.
  ASSERT_TRUE(Eventually([&] {
    return !a_->form().link().LinkUp.load() && a_->input().CursorPosition() == CursorPoint{960, 540};
  }));
  a_->Do("clear-input-events");
  EXPECT_EQ(a_->Do("click-menu nKMS"), "ok\n");
  a_->Do("sync");
  EXPECT_TRUE(a_->Visible("RemoteForm"));
  EXPECT_TRUE(a_->Visible("MouseHide"));
  b_->input().SetCursorPosition(500, 500);
  a_->Do("user-mouse 10 -20");
  ASSERT_TRUE(Eventually([&] {
    return b_->input().CursorPosition() == CursorPoint{510, 480};
  })) << a_->input().hooks().TimedOut()
      << "\n"
      << a_->Do("input-events") << b_->Do("input-events");
  a_->Do("user-button left down");
  a_->Do("user-key 0x5A down");
  ASSERT_TRUE(Eventually([&] { return b_->Held('Z') && b_->Held(platform::virtual_key::kLeftButton); }))
      << a_->input().hooks().TimedOut() << "\n"
      << a_->Do("input-events") << b_->Do("input-events");

  // Escape alone goes over like any key; Shift and then Escape end it.
  a_->Do("user-key 0x1B down");
  ASSERT_TRUE(Eventually([&] { return b_->Held(platform::virtual_key::kEscape); }));
  EXPECT_TRUE(a_->km().KmOnPeer());
  a_->Do("user-key 0x1B up");
  a_->Do("user-key 0xA1 down");
  a_->Do("user-key 0x1B down");
  a_->Do("sync");
  EXPECT_FALSE(a_->km().KmOnPeer());
  EXPECT_FALSE(a_->km().KmArmed());
  EXPECT_FALSE(a_->Visible("RemoteForm")) << a_->Do("input-events");
  EXPECT_FALSE(a_->Visible("MouseHide"));
  EXPECT_TRUE(Eventually([&] { return a_->form().TrayIndex() == 1; }))
      << "set after the hook, from the report worker";
  // Nothing stays held on B: not the key, the button nor the Shift that was forwarded.
  EXPECT_TRUE(Eventually([&] {
    return !b_->Held('Z') && !b_->Held(platform::virtual_key::kLeftButton) &&
           !b_->Held(platform::virtual_key::kShift);
  }));
  // The Escape of Shift+Esc went to A itself, and the synthesized key-ups after it.
  auto events = a_->input().Injected();
  auto escape = std::find_if(events.rbegin(), events.rend(), [](const platform::InjectedInput& e) {
    return e.kind == platform::InjectedInput::Kind::kUserKey &&
           e.virtual_key == platform::virtual_key::kEscape;
  });
  ASSERT_NE(escape, events.rend());
  EXPECT_EQ(escape->hooked, platform::InjectedInput::Hooked::kPassed);
  EXPECT_FALSE(a_->Held(platform::virtual_key::kEscape));
  EXPECT_FALSE(a_->Held(platform::virtual_key::kShift));
}

// A's user locks the workstation (or presses Ctrl+Alt+Del, meets a UAC prompt, switches users) while
// A's pointer is on B: what A forwarded is released on B, the pointer is back on A, and A's hooks see
// nothing of the input on the other desktop; after the unlock A's mouse is A's own.
TEST_F(KmSharingOverHalvexCable, LockingTheSessionEndsForwardingWithARelease) {
  CrossToB(1900, 540);
  a_->Do("user-key 0xA2 down");
  a_->Do("user-key 0x4B down");
  ASSERT_TRUE(Eventually([&] { return b_->Held('K') && b_->Held(platform::virtual_key::kControl); }));
  EXPECT_EQ(a_->Do("lock-session"), "ok\n");
  EXPECT_FALSE(a_->km().KmOnPeer());
  EXPECT_FALSE(a_->Visible("MouseHide"));
  EXPECT_TRUE(Eventually([&] { return !b_->Held('K') && !b_->Held(platform::virtual_key::kControl); }))
      << "the release report";
  a_->Do("clear-input-events");
  a_->Do("user-key 0x43 down");
  EXPECT_EQ(a_->Do("input-events"), "user-key flags=0 vk=67 scan=46\nok\n") << "no hook saw it";
  a_->Do("user-key 0x43 up");
  a_->Do("user-key 0x4B up");
  a_->Do("user-key 0xA2 up");
  EXPECT_EQ(a_->Do("unlock-session"), "ok\n");
  EXPECT_EQ(a_->Do("user-mouse 5 5"), "cursor x=965 y=545\nok\n");
  EXPECT_FALSE(b_->Held('C'));
}

// A has a second monitor to the right of its primary: the pointer crosses at that monitor's outer
// edge, every move reaches B exactly (no drift from a park point on the other monitor), and the pointer
// comes back at the outer edge, its row scaled to the monitor there.
class KmSharingTwoMonitors : public KmSharingOverHalvexCable {
  std::vector<std::pair<std::string, std::string>> ASettings() override {
    return {{"monitors", "0,0,1920,1080;1920,0,1280,1024"}};
  }
};

TEST_F(KmSharingTwoMonitors, CrossesAtTheOuterEdgeMovesWithoutDriftAndComesBackThere) {
  a_->Do("user-mouse-to 1950 500");
  a_->Do("user-mouse 30 0");  // onto the second monitor: no crossing
  EXPECT_FALSE(a_->km().EdgeSwitching() || a_->km().KmOnPeer());
  CrossToB(3190, 500);
  EXPECT_EQ(b_->input().CursorPosition(), (CursorPoint{8, 525})) << "row 500 of 1024";
  for (int i = 0; i < 4; ++i) a_->Do("user-mouse 10 5");
  a_->Do("user-mouse 300 -10");  // cut to 125 per report
  ASSERT_TRUE(Eventually([&] {
    return b_->input().CursorPosition() == CursorPoint{173, 535};
  })) << b_->input().CursorPosition().x
      << "," << b_->input().CursorPosition().y;
  a_->Do("user-mouse -100 0");
  a_->Do("user-mouse -100 0");  // past B's left edge
  ASSERT_TRUE(Eventually([&] { return !a_->km().KmOnPeer() && !a_->km().EdgeEntering(); }));
  EXPECT_EQ(a_->input().CursorPosition(), (CursorPoint{3200 - 12, 505}));
}

// A French (AZERTY) PC: the key where the US keyboard has Q gives A an "A", and goes to B as the key
// at that place, usage 0x14 (B's US layout: Q).
class KmSharingAzerty : public KmSharingOverHalvexCable {
  std::vector<std::pair<std::string, std::string>> ASettings() override {
    return {{"keyboard_layout", "0000040C"}};
  }
};

TEST_F(KmSharingAzerty, TheKeyAtTheUsQPlaceArrivesAsUsage0x14) {
  CrossToB(1900, 540);
  b_->Do("clear-input-events");
  a_->Do("user-scan 0x10 down");
  ASSERT_TRUE(Eventually([&] { return b_->Held('Q'); })) << b_->Do("input-events");
  EXPECT_FALSE(b_->Held('A'));
  EXPECT_NE(b_->Do("input-events").find("cable-key flags=0 vk=81 scan=16"), std::string::npos);
  a_->Do("user-scan 0x10 up");
  EXPECT_TRUE(Eventually([&] { return !b_->Held('Q'); }));
}

}  // namespace
}  // namespace halvex::e2e
