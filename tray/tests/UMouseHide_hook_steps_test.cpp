// The hooks' decisions for one event: movement steps, the edge rules, crossing with a button held,
// the transfer window, Shift+Esc, lock keys and the Japanese and German keys.
#include <gtest/gtest.h>

#include "tray/UMouseHide_hook_steps.h"

namespace halvex::tray {
namespace {

using platform::HookVerdict;
using platform::KeyAction;
using platform::KeyHookEvent;
using platform::MouseAction;
using platform::MouseHookEvent;

// The last pixel is W - 1, H - 1, so x == W is the first position past the right edge and x == -1
// the first past the left.
constexpr int32_t W = 1920, H = 1080;

// The usual starting point: armed, link up, no switch in progress and no transfer window. Tests
// change single fields from here, so a different outcome can be put down to that field.
KmView Armed(bool on_peer = false, uint8_t side = peer_side::kRight) {
  KmView view;
  view.km_armed = true;
  view.km_on_peer = on_peer;
  view.link_up = true;
  view.peer_side = side;
  view.screen = {W, H, 0, 0, W, H};
  return view;
}

MouseHookEvent Move(int32_t x, int32_t y) {
  return {MouseAction::kMove, x, y, 0, 0, false};
}
MouseHookEvent Button(MouseAction action, int32_t wheel = 0) {
  // 100,100 is well inside the screen, so a button event cannot be taken for a crossing.
  return {action, 100, 100, wheel, 0, false};
}
KeyHookEvent Key(uint8_t key, bool down) {
  KeyHookEvent e;
  e.action = down ? KeyAction::kDown : KeyAction::kUp;
  e.virtual_key = key;
  return e;
}

TEST(KmHookSteps, MovementOnThePeerIsMeasuredFromTheParkedCornerAndCut) {
  struct Case {
    int32_t dx, dy;
    uint8_t byte8, byte9;
  };
  // Bytes 8 and 9 hold the signed steps in two's complement. 126 is cut to 125; -126 still passes
  // as 0x82, but -127 and anything beyond it becomes -125, which is 0x83.
  const Case cases[] = {{200, 0, 125, 0},   {125, 1, 125, 1},   {126, -1, 125, 0xFF},
                        {-126, 0, 0x82, 0}, {-127, 0, 0x83, 0}, {-1000, 1000, 0x83, 125},
                        {0, -126, 0, 0x82}};
  for (const Case& c : cases) {
    KmReport report;
    // The pointer is parked at W - 1, H - 1, so the step is the distance from there. Parking again
    // after each move gives the next event the same origin.
    MouseDecision d = DecideMouse(Move(W - 1 + c.dx, H - 1 + c.dy), Armed(true), report);
    EXPECT_EQ(report.request().cdb[4], km_report_kind::kMouse);
    EXPECT_EQ(report.request().cdb[8], c.byte8) << c.dx;
    EXPECT_EQ(report.request().cdb[9], c.byte9) << c.dy;
    EXPECT_TRUE(d.send_report && d.park);
    EXPECT_EQ(d.verdict, HookVerdict::kSwallow);
    EXPECT_FALSE(d.crossing);
  }
  EXPECT_EQ(MovementStep(125), 125);
  EXPECT_EQ(MovementStep(-126), -126);
}

TEST(KmHookSteps, TheEdgeBehindWhichThePeerLiesIsTheOnlyOneThatCrosses) {
  struct Case {
    uint8_t side;
    int32_t x, y;
    bool crosses;
    uint8_t left_edge, vertical;
  };
  // The height on the edge is scaled to 0..255 and truncated: 540 * 255 / 1080 is 127.5 and gives
  // 127, and H - 1 gives 254. Positions above or below the screen are held at 0 and 255.
  const Case cases[] = {
      {peer_side::kRight, W, 540, true, 0, 127},       {peer_side::kRight, W - 1, 540, false, 0, 0},
      {peer_side::kRight, -1, 540, false, 0, 0},       {peer_side::kLeft, W + 3, 540, false, 0, 0},
      {peer_side::kLeft, -1, 0, true, 1, 0},           {peer_side::kLeft, 0, 540, false, 0, 0},
      {peer_side::kRight, W, -40, true, 0, 0},         {peer_side::kRight, W + 5, H - 1, true, 0, 254},
      {peer_side::kRight, W + 5, H + 9, true, 0, 255},
  };
  for (const Case& c : cases) {
    KmReport report;
    KmView view = Armed(false, c.side);
    // A lock key is set so that the crossing can be seen to carry it along with the sender bit.
    view.lock_keys = lock_bit::kCaps;
    MouseDecision d = DecideMouse(Move(c.x, c.y), view, report);
    ASSERT_EQ(d.crossing.has_value(), c.crosses) << int(c.side) << " " << c.x;
    if (!c.crosses) {
      EXPECT_EQ(d.verdict, HookVerdict::kPass);
      EXPECT_FALSE(d.send_report || d.park);
      continue;
    }
    EXPECT_EQ(d.crossing->kind, edge_kind::kCrossing);
    EXPECT_EQ(d.crossing->left_edge, c.left_edge);
    EXPECT_EQ(d.crossing->vertical, c.vertical) << c.y;
    EXPECT_EQ(d.crossing->lock_keys, lock_bit::kCaps | lock_bit::kEdgeSender);
    EXPECT_TRUE(d.park);
    // The crossing itself sends no movement report: the event is swallowed, the pointer parked and
    // the hook held for the switching wait.
    EXPECT_FALSE(d.send_report);
    EXPECT_EQ(d.hold_ms, kSwitchingWaitMs);
    EXPECT_EQ(d.verdict, HookVerdict::kSwallow);
  }
}

TEST(KmHookSteps, NoCrossingWhileTheTransferWindowShowsOrTheLinkIsDownOrWhileSwitching) {
  KmReport report;
  KmView view = Armed();
  view.transfer_window_visible = true;
  EXPECT_FALSE(DecideMouse(Move(W + 10, 5), view, report).crossing);
  // Starts from a fresh view, otherwise the transfer window set above would block the crossing and
  // hide the effect of the link.
  view = Armed();
  view.link_up = false;
  EXPECT_FALSE(DecideMouse(Move(W + 10, 5), view, report).crossing);
  for (bool entering : {false, true}) {
    view = Armed();
    (entering ? view.edge_entering : view.edge_switching) = true;
    // While either flag is set, even a move in mid-screen and a button release are swallowed, so
    // neither side acts on input during the change-over.
    for (const MouseHookEvent& e : {Move(W + 10, 5), Move(3, 3), Button(MouseAction::kLeftUp)}) {
      MouseDecision d = DecideMouse(e, view, report);
      EXPECT_FALSE(d.crossing);
      EXPECT_FALSE(d.send_report);
      EXPECT_EQ(d.hold_ms, kSwitchingWaitMs);
      EXPECT_EQ(d.verdict, HookVerdict::kSwallow);
    }
  }
  KmView off;
  off.screen = view.screen;
  off.link_up = true;
  KmReport untouched;
  MouseDecision d = DecideMouse(Move(W + 10, 5), off, untouched);
  EXPECT_EQ(d.verdict, HookVerdict::kPass);
  // A default view is not armed. The kind byte still being zero shows that the decision was made
  // without filling in the report.
  EXPECT_EQ(untouched.request().cdb[4], 0) << "not armed: the report is left alone";
}

TEST(KmHookSteps, CrossingWithTheLeftButtonHeldResetsButtonsAndTheReleaseIsPassedAndReported) {
  KmReport report;
  MouseDecision down = DecideMouse(Button(MouseAction::kLeftDown), Armed(false, peer_side::kLeft), report);
  EXPECT_EQ(down.verdict, HookVerdict::kPass) << "the drag starts here";
  EXPECT_FALSE(down.send_report);
  // The press is recorded in the report although it is not sent, so the crossing has a held button
  // to clear.
  EXPECT_EQ(report.buttons(), km_button::kLeft);
  MouseDecision cross = DecideMouse(Move(-2, 300), Armed(false, peer_side::kLeft), report);
  ASSERT_TRUE(cross.crossing);
  EXPECT_EQ(cross.crossing->left_edge, 1);
  EXPECT_EQ(report.buttons(), 0);
  report.SetButton(km_button::kRight, true);  // pressed over there meanwhile
  MouseDecision up = DecideMouse(Button(MouseAction::kLeftUp), Armed(true, peer_side::kLeft), report);
  // The release goes both ways: passed here so that the local drag ends, and reported so that the
  // peer sees left up. The right button pressed in between stays set.
  EXPECT_TRUE(up.send_report);
  EXPECT_EQ(up.verdict, HookVerdict::kPass) << "dropped onto TMouseHide here";
  EXPECT_EQ(report.buttons(), km_button::kRight);
}

TEST(KmHookSteps, ButtonsAndWheelOnThePeer) {
  struct Case {
    MouseHookEvent event;
    uint8_t buttons, wheel;
    HookVerdict verdict;
  };
  const Case cases[] = {
      {Button(MouseAction::kRightDown), 2, 0, HookVerdict::kSwallow},
      {Button(MouseAction::kMiddleDown), 6, 0, HookVerdict::kSwallow},
      {Button(MouseAction::kWheel, 120), 6, 1, HookVerdict::kSwallow},
      {Button(MouseAction::kWheel, 240), 6, 0xFF, HookVerdict::kSwallow},
      {Button(MouseAction::kWheel, -120), 6, 0xFF, HookVerdict::kSwallow},
      {Button(MouseAction::kRightUp), 4, 0, HookVerdict::kSwallow},
      {Button(MouseAction::kOther), 4, 0, HookVerdict::kSwallow},
      {Button(MouseAction::kMiddleUp), 0, 0, HookVerdict::kSwallow},
  };
  // One report runs through the whole table, so the order of the rows matters: right gives 2,
  // middle adds 4 to make 6, and letting right go leaves 4. The wheel byte is back at 0 in the row
  // after a wheel event, so a turn is not repeated.
  KmReport report;
  for (const Case& c : cases) {
    MouseDecision d = DecideMouse(c.event, Armed(true), report);
    EXPECT_EQ(report.buttons(), c.buttons);
    EXPECT_EQ(report.request().cdb[10], c.wheel);
    EXPECT_TRUE(d.send_report);
    EXPECT_EQ(d.verdict, c.verdict);
  }
  // Remote control without a link forwards all the same.
  KmView remote = Armed(true);
  remote.link_up = false;
  remote.km_armed = true;
  remote.remote_form_visible = true;
  MouseDecision d = DecideMouse(Move(W + 9, H - 1), remote, report);
  EXPECT_TRUE(d.send_report);
  // W + 9 is ten to the right of the parked W - 1.
  EXPECT_EQ(report.request().cdb[8], 10);
}

// One key event with the decision expected for it. The modifiers and usage are those in the report
// afterwards, which may have changed even when nothing is sent.
struct KeyStep {
  uint8_t key;
  bool down;
  bool send;
  HookVerdict verdict;
  uint8_t modifiers, usage;
};

// Feeds the steps through one report and a private copy of the view. DecideKey hands back changes
// of state in its decision, so they are applied here before the next step. left is set to true but
// never reset, so callers clear it between runs.
void RunKeys(const std::vector<KeyStep>& steps, KmView view, uint32_t lcid = 0x0409, bool* left = nullptr) {
  KmReport report;
  UsageTable usages = UsageTable::For(lcid);
  for (const KeyStep& s : steps) {
    KeyDecision d = DecideKey(Key(s.key, s.down), view, usages, lcid, report);
    EXPECT_EQ(d.send_report, s.send) << std::hex << int(s.key);
    EXPECT_EQ(d.verdict, s.verdict) << std::hex << int(s.key);
    EXPECT_EQ(report.modifiers(), s.modifiers) << std::hex << int(s.key);
    EXPECT_EQ(report.key(), s.usage) << std::hex << int(s.key);
    // Carried over to later steps; without it Escape would not be recognised as following Shift.
    if (d.shift_held) view.shift_held = *d.shift_held;
    if (d.leave) {
      view.km_on_peer = false;
      view.km_armed = false;
      if (left) *left = true;
    }
  }
}

TEST(KmHookSteps, ShiftThenEscapeLeavesAndEscapeAloneIsForwarded) {
  const auto kSwallow = HookVerdict::kSwallow, kPass = HookVerdict::kPass;
  bool left = false;
  RunKeys({{0x1B, true, true, kSwallow, 0, 0x29}, {0x1B, false, true, kSwallow, 0, 0}}, Armed(true), 0x0409,
          &left);
  EXPECT_FALSE(left) << "Escape alone";
  for (uint8_t shift : {0xA0, 0xA1}) {
    uint8_t bit = shift == 0xA0 ? km_modifier::kLeftShift : km_modifier::kRightShift;
    left = false;
    // Escape after Shift is passed to this PC and not sent, yet its usage 0x29 is already in the
    // report: the report is updated even though the key is held back.
    RunKeys({{shift, true, true, kSwallow, bit, 0}, {0x1B, true, false, kPass, bit, 0x29}}, Armed(true),
            0x0409, &left);
    EXPECT_TRUE(left) << std::hex << int(shift);
  }
  left = false;
  // Letting Shift go clears both the modifier and the remembered state, so the Escape that follows
  // is forwarded like any other key.
  RunKeys({{0xA0, true, true, kSwallow, 2, 0},
           {0xA0, false, true, kSwallow, 0, 0},
           {0x1B, true, true, kSwallow, 0, 0x29}},
          Armed(true), 0x0409, &left);
  EXPECT_FALSE(left) << "Shift let go before Escape";
}

TEST(KmHookSteps, KeysOnThePeerHereAndInThePipViewer) {
  const auto kSwallow = HookVerdict::kSwallow, kPass = HookVerdict::kPass;
  // Caps Lock is forwarded and also reaches this PC, so its light follows.
  RunKeys({{0x14, true, true, kPass, 0, 0x39},
           {0x14, false, true, kPass, 0, 0},
           {0xA5, true, true, kSwallow, km_modifier::kRightAlt, 0},
           {'A', true, true, kSwallow, km_modifier::kRightAlt, 0x04}},
          Armed(true));
  // Armed with the pointer here: the block follows, nothing is sent.
  RunKeys({{'A', true, false, kPass, 0, 0x04}}, Armed(false));
  KmView pip;
  // Neither armed nor on the peer: the viewer's flag alone is enough to send keys. Num Lock, 0x90,
  // also passes to this PC, as Caps Lock does above.
  pip.pip_control = true;
  RunKeys({{'A', true, true, kSwallow, 0, 0x04}, {0x90, true, true, kPass, 0, 0x53}}, pip);
  KmView switching = Armed(true);
  switching.edge_switching = true;
  // During a switch the report is not touched: the usage stays 0, whereas the same key with the
  // pointer here gives 0x04.
  RunKeys({{'A', true, false, kPass, 0, 0}}, switching);
  // Under the German locale Y and Z trade usages. Y is still down when Z arrives, and the report
  // then shows the newer key.
  RunKeys({{'Y', true, true, kSwallow, 0, 0x1D}, {'Z', true, true, kSwallow, 0, 0x1C}}, Armed(true), 0x0407);
}

TEST(KmHookSteps, JapaneseKeysWithoutReleaseGetASecondReport) {
  KmReport report;
  UsageTable japanese = UsageTable::For(0x0411);
  for (uint8_t key : {0xF0, 0xF2, 0xF4}) {
    // The second report needs both the key and the locale: the checks below show that 'A' under
    // Japanese and 0xF0 under US English get none.
    KeyDecision d = DecideKey(Key(key, true), Armed(true), japanese, 0x0411, report);
    EXPECT_TRUE(d.send_report && d.send_key_release) << std::hex << int(key);
  }
  EXPECT_FALSE(DecideKey(Key('A', true), Armed(true), japanese, 0x0411, report).send_key_release);
  UsageTable us = UsageTable::For(0x0409);
  EXPECT_FALSE(DecideKey(Key(0xF0, true), Armed(true), us, 0x0409, report).send_key_release);
}

}  // namespace
}  // namespace halvex::tray
