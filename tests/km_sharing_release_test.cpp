// Keyboard and mouse sharing between two programs over the in-process cable: whenever A stops
// forwarding (the peer suspends, the link drops, A closes) B gets a report with nothing held, so no key
// or button A forwarded stays down on B; a program of B's that starts again gets the pointer back to A
// and shares afresh; "KM Switch" with the link up brings a pointer that is over there back; only the
// side that chose "KM Switch" starts it again at a later link-up; and A's watchdog reinstalls hooks the
// system dropped.
#include <gtest/gtest.h>

#include "platform/virtual/pc/virtual_pc_control.h"
#include "tests/support/push_until_it_crosses.h"
#include "tests/support/two_halvex_in_process.h"

namespace halvex::e2e {
namespace {

class KmSharing : public TwoHalvex {
 protected:
  // A shares with B, its pointer is on B, and A's user holds Ctrl, the left button and a key there.
  void ForwardWithKeysHeld() {
    a_->Start();
    b_->Start();
    ASSERT_TRUE(BothSettled());
    platform::VirtualPcControl a(a_->pc());
    ASSERT_EQ(a.Execute("click-menu nKMS"), "ok\n");
    ASSERT_TRUE(Eventually([&] { return b_->form()->km().state().KmArmed(); }));
    a.Execute("user-mouse-to 1910 100");
    PushPastTheRightEdge(a);
    ASSERT_TRUE(Eventually([&] { return a_->form()->km().state().KmOnPeer(); }))
        << "hooks dropped: " << a_->pc().input().hooks().TimedOut() << "\n"
        << a.Execute("input-events");
    ASSERT_TRUE(Eventually([&] { return !b_->form()->km().state().EdgeEntering(); }));
    for (const char* line : {"user-key 0xA2 down", "user-key 0x4B down", "user-button left down"})
      a.Execute(line);
    ASSERT_TRUE(Eventually([&] {
      return HeldOnB(platform::virtual_key::kControl) && HeldOnB('K') &&
             HeldOnB(platform::virtual_key::kLeftButton);
    }));
  }
  // A's user pushes 20 pixels to the right until the crossing begins.
  void PushPastTheRightEdge(platform::VirtualPcControl& a) {
    const tray::KmState& km = a_->form()->km().state();
    test_support::PushUntilItCrosses([&] { a.Execute("user-mouse 20 0"); },
                                     [&] { return km.EdgeSwitching() || km.KmOnPeer(); });
  }
  bool HeldOnB(uint8_t key) { return b_->pc().input().KeyState(key) < 0; }
  static bool MouseHideShows(HalvexPc& pc) { return pc.pc().ui().FindForm("MouseHide")->visible; }
  // A's user pushes the pointer past A's right edge: B shows it at its left edge.
  void CrossToB() {
    platform::VirtualPcControl a(a_->pc());
    a.Execute("user-mouse-to 1910 100");
    PushPastTheRightEdge(a);
    ASSERT_TRUE(Eventually([&] { return a_->form()->km().state().KmOnPeer(); })) << a.Execute("input-events");
    // B acknowledges the crossing before it places its pointer: A may be on the peer first.
    EXPECT_TRUE(Eventually([&] { return b_->pc().input().CursorPosition().x == 8; }))
        << b_->pc().input().CursorPosition().x;
  }
  bool NothingHeldOnB() {
    return !HeldOnB(platform::virtual_key::kControl) && !HeldOnB('K') &&
           !HeldOnB(platform::virtual_key::kLeftButton);
  }
};

TEST_F(KmSharing, PeerSuspendingReleasesWhatAForwarded) {
  ForwardWithKeysHeld();
  b_->Post(tray::EncodePeerSuspending());
  EXPECT_TRUE(Eventually([&] { return NothingHeldOnB(); }));
  EXPECT_FALSE(a_->form()->km().state().KmOnPeer());
  // Not left parked at the edge that faces the sleeping peer, where the next move would cross to it.
  EXPECT_TRUE(Eventually([&] {
    return a_->pc().input().CursorPosition() == platform::CursorPoint{960, 540};
  }));
  EXPECT_TRUE(Eventually([&] { return a_->form()->km().WakePeerIsPending(); }));
}

// The peer opens its viewer on A's screen (PeerState screen command 12) or turns sharing on afresh (km
// mode 2): A's forwarding ends there too, with the release.
TEST_F(KmSharing, PeerStateThatEndsForwardingReleasesWhatAForwarded) {
  for (tray::PeerState state : {tray::PeerState{12, 0, 0, 0}, tray::PeerState{0, 2, 0, 0}}) {
    ForwardWithKeysHeld();
    b_->Post(tray::EncodePeerState(state));
    EXPECT_TRUE(Eventually([&] { return NothingHeldOnB(); })) << int(state.screen_command);
    EXPECT_FALSE(a_->form()->km().state().KmOnPeer());
    a_->Close();
    b_->Close();
  }
}

TEST_F(KmSharing, LinkDropReleasesWhatAForwarded) {
  ForwardWithKeysHeld();
  b_->Post(tray::EncodePeerState({0, 0, tray::link_control::kDropLink, 0}));
  EXPECT_TRUE(Eventually([&] { return !a_->LinkUp(); }));
  EXPECT_TRUE(Eventually([&] { return NothingHeldOnB(); }));
}

TEST_F(KmSharing, ClosingAReleasesWhatAForwarded) {
  ForwardWithKeysHeld();
  a_->Close();
  EXPECT_TRUE(Eventually([&] { return NothingHeldOnB(); }));
}

// B's program dies and starts again before the cable notices (its hello comes while A is linked). The
// new program knows nothing of the pointer A had sent over: A takes it back, releases what it forwarded
// and, as its user chose "KM Switch", shares with the new program from the start.
TEST_F(KmSharing, PeerProgramStartingAgainGivesThePointerBackAndSharesAfresh) {
  ForwardWithKeysHeld();
  b_->EndByRestart();
  b_->Start();
  ASSERT_TRUE(BothSettled());
  EXPECT_TRUE(a_->LinkUp());
  EXPECT_TRUE(Eventually([&] { return b_->form()->km().state().KmArmed() && MouseHideShows(*b_); }));
  EXPECT_FALSE(a_->form()->km().state().KmOnPeer());
  EXPECT_FALSE(a_->form()->km().state().EdgeSwitching());
  EXPECT_FALSE(MouseHideShows(*a_));
  EXPECT_EQ(a_->program().TrayIndex(), 4);
  ASSERT_NO_FATAL_FAILURE(CrossToB());
}

// Both programs close while sharing and start again: only A, whose user chose "KM Switch", starts it
// at the link-up. Were B to start it too, each would park the other's pointer.
TEST_F(KmSharing, OnlyTheSideThatChoseKmSwitchStartsItAgainAtTheNextLinkUp) {
  a_->Start();
  b_->Start();
  ASSERT_TRUE(BothSettled());
  ASSERT_EQ(platform::VirtualPcControl(a_->pc()).Execute("click-menu nKMS"), "ok\n");
  ASSERT_TRUE(Eventually([&] { return b_->form()->km().state().KmArmed(); }));
  a_->Close();
  b_->Close();
  a_->Start();
  b_->Start();
  ASSERT_TRUE(BothSettled());
  ASSERT_TRUE(Eventually([&] { return b_->form()->km().state().KmArmed() && MouseHideShows(*b_); }));
  // Whatever B posted at its link-up reaches A before this.
  b_->Post(tray::EncodePeerState({0, 0, 0, 2}));
  ASSERT_TRUE(Eventually([&] { return a_->program().TrayIndex() == 2; }));
  EXPECT_FALSE(MouseHideShows(*a_));
  EXPECT_TRUE(a_->form()->km().state().KmArmed());
  ASSERT_NO_FATAL_FAILURE(CrossToB());
}

// A's user chose "KM Switch" before B's program ran (remote control, the pointer on B), the link came
// up, and the user chooses it again: B parks its pointer, so A's comes back rather than stay on B.
TEST_F(KmSharing, KmSwitchWhileLinkedBringsAPointerFromRemoteControlBack) {
  a_->Start();
  ASSERT_TRUE(Eventually([&] { return a_->program().TrayIndex() == 1; }, 10000));
  platform::VirtualPcControl a(a_->pc());
  ASSERT_EQ(a.Execute("click-menu nKMS"), "ok\n");
  ASSERT_TRUE(Eventually([&] { return a_->form()->km().state().KmOnPeer(); }));
  b_->Start();
  ASSERT_TRUE(BothSettled());
  ASSERT_TRUE(Eventually([&] { return b_->form()->km().state().KmArmed(); }));
  EXPECT_TRUE(a_->form()->km().state().KmOnPeer()) << "the link-up keeps the remote control's pointer on B";
  a.Execute("user-key 0x4B down");
  ASSERT_TRUE(Eventually([&] { return HeldOnB('K'); }));
  ASSERT_EQ(a.Execute("click-menu nKMS"), "ok\n");
  a_->program().Idle();
  EXPECT_FALSE(a_->form()->km().state().KmOnPeer());
  EXPECT_FALSE(MouseHideShows(*a_));
  EXPECT_TRUE(Eventually([&] { return MouseHideShows(*b_) && !HeldOnB('K'); }));
  a.Execute("user-key 0x4B up");
  ASSERT_NO_FATAL_FAILURE(CrossToB());
}

TEST_F(KmSharing, WatchdogReinstallsDroppedHooksAfterElevenUnseenTicks) {
  a_->Start();
  ASSERT_TRUE(Eventually([&] { return a_->program().TrayIndex() == 1; }, 10000));
  platform::VirtualInput& input = a_->pc().input();
  ASSERT_TRUE(input.hooks().Installed()) << "installed at arrival";
  tray::KmSharing& km = a_->form()->km();
  std::vector<bool> installed_after;
  // In one UI step, so the program's own HookTimer does not tick in between.
  int32_t x = 100;
  auto unseen_move_and_tick = [&] {
    input.SetCursorPosition(++x, 100);  // the pointer moves, no hook sees it
    km.HookTimerTick();
    return input.hooks().Installed();
  };
  a_->program().OnUi([&] {
    // Misses add up over the program's life; a reinstall starts the count again.
    input.hooks().DropAll();
    for (int tick = 0; tick < 20 && !unseen_move_and_tick(); ++tick) {
    }
    ASSERT_TRUE(input.hooks().Installed());
    input.UserMouseMove(5, 5);  // seen by the hook
    km.HookTimerTick();         // moved and seen: no miss
    input.hooks().DropAll();
    for (int tick = 1; tick <= 11; ++tick) installed_after.push_back(unseen_move_and_tick());
  });
  EXPECT_EQ(installed_after,
            (std::vector<bool>{false, false, false, false, false, false, false, false, false, false, true}));
}

// The watchdog also notices keys that no hook saw (a lost keyboard hook), and the program's own moves
// of the pointer (parking it, centring it) are no sign of a lost mouse hook.
TEST_F(KmSharing, WatchdogCountsUnseenKeysButNotTheProgramsOwnMoves) {
  a_->Start();
  ASSERT_TRUE(Eventually([&] { return a_->program().TrayIndex() == 1; }, 10000));
  platform::VirtualInput& input = a_->pc().input();
  tray::KmSharing& km = a_->form()->km();
  std::vector<bool> installed_after;
  a_->program().OnUi([&] {
    // From a fresh count: unseen moves until the watchdog reinstalls.
    input.hooks().DropAll();
    for (int32_t x = 100; x < 130 && !input.hooks().Installed(); ++x) {
      input.SetCursorPosition(x, 100);
      km.HookTimerTick();
    }
    ASSERT_TRUE(input.hooks().Installed());
    input.hooks().DropAll();
    for (int tick = 1; tick <= 12; ++tick) {
      if (tick % 2) {
        km.ParkCursor();
      } else {
        km.CentreCursor();
      }
      km.HookTimerTick();
    }
    EXPECT_FALSE(input.hooks().Installed()) << "the program's own moves counted as misses";
    for (int tick = 1; tick <= 11; ++tick) {
      input.UserKey('Q', true);
      input.UserKey('Q', false);
      km.HookTimerTick();
      installed_after.push_back(input.hooks().Installed());
    }
  });
  EXPECT_EQ(installed_after,
            (std::vector<bool>{false, false, false, false, false, false, false, false, false, false, true}));
}

// The cable holds A's reports (a slow or busy device): A's hooks do not wait for them, so the key A's
// user presses for B is not typed on A (Windows passes over a hook that takes 300 ms, and the key then
// takes effect here), and it reaches B once the cable answers.
TEST_F(KmSharing, HooksDoNotWaitForTheCable) {
  ForwardWithKeysHeld();
  cable::Fault hold;
  hold.kind = cable::FaultKind::kDelay;
  hold.delay_ms = 600000;  // until released
  // The first report is held; the ones after it wait behind it in A's report worker.
  cable_->InjectFault(0, cable::CommandClass::kSwitch, hold, 1);
  platform::VirtualPcControl a(a_->pc());
  a.Execute("clear-input-events");
  // Counted from here: a loaded PC may have passed a hook over during the crossing.
  const uint64_t timed_out_before = a_->pc().input().hooks().TimedOut();
  for (uint8_t key : {'M', 'N', 'O', 'P'}) {
    a_->pc().input().UserKey(key, true);
    EXPECT_GE(a_->pc().input().KeyState(key), 0) << key << " typed on A";
  }
  EXPECT_EQ(a_->pc().input().hooks().TimedOut(), timed_out_before);
  EXPECT_TRUE(a_->pc().input().hooks().Installed());
  ASSERT_TRUE(Eventually([&] { return cable_->HeldCommands(0) == 1; }));
  cable_->ReleaseHeldCommands();
  EXPECT_TRUE(Eventually([&] { return HeldOnB('P'); }));
}

}  // namespace
}  // namespace halvex::e2e
