// The hooks' decisions for one event: movement steps, the edge rules on one and two monitors, crossing
// with a button or keys held, the transfer window, wheels of any resolution, Shift+Esc, lock keys, the
// program's own input, keys by position on every layout and the Japanese and German keys.
#include <gtest/gtest.h>

#include "tray/UMouseHide_hook_steps.h"
#include "tray/program_state.h"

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

KmView Armed(bool on_peer = false, uint8_t side = peer_side::kRight) {
  KmView view;
  view.km_armed = true;
  view.km_on_peer = on_peer;
  view.link_up = true;
  view.peer_side = side;
  view.screen = {W, H, 0, 0, W, H};
  view.park = {W - 1, H - 1};
  return view;
}

MouseHookEvent Move(int32_t x, int32_t y) {
  return {MouseAction::kMove, x, y, 0, 0, false, false};
}
MouseHookEvent Button(MouseAction action, int32_t wheel = 0) {
  return {action, 100, 100, wheel, 0, false, false};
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
  const Case cases[] = {{200, 0, 125, 0},   {125, 1, 125, 1},   {126, -1, 125, 0xFF},
                        {-126, 0, 0x82, 0}, {-127, 0, 0x83, 0}, {-1000, 1000, 0x83, 125},
                        {0, -126, 0, 0x82}};
  for (const Case& c : cases) {
    KmReport report;
    HookCarry carry;
    MouseDecision d = DecideMouse(Move(W - 1 + c.dx, H - 1 + c.dy), Armed(true), report, carry);
    EXPECT_EQ(report.request().cdb[4], km_report_kind::kMouse);
    EXPECT_EQ(report.request().cdb[8], c.byte8) << c.dx;
    EXPECT_EQ(report.request().cdb[9], c.byte9) << c.dy;
    EXPECT_TRUE(d.reports == 1 && d.park);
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
  const Case cases[] = {
      {peer_side::kRight, W, 540, true, 0, 127},       {peer_side::kRight, W - 1, 540, false, 0, 0},
      {peer_side::kRight, -1, 540, false, 0, 0},       {peer_side::kLeft, W + 3, 540, false, 0, 0},
      {peer_side::kLeft, -1, 0, true, 1, 0},           {peer_side::kLeft, 0, 540, false, 0, 0},
      {peer_side::kRight, W, -40, true, 0, 0},         {peer_side::kRight, W + 5, H - 1, true, 0, 254},
      {peer_side::kRight, W + 5, H + 9, true, 0, 255},
  };
  for (const Case& c : cases) {
    KmReport report;
    HookCarry carry;
    KmView view = Armed(false, c.side);
    view.lock_keys = lock_bit::kCaps;
    MouseDecision d = DecideMouse(Move(c.x, c.y), view, report, carry);
    ASSERT_EQ(d.crossing.has_value(), c.crosses) << int(c.side) << " " << c.x;
    if (!c.crosses) {
      EXPECT_EQ(d.verdict, HookVerdict::kPass);
      EXPECT_FALSE(d.reports || d.park);
      continue;
    }
    EXPECT_EQ(d.crossing->kind, edge_kind::kCrossing);
    EXPECT_EQ(d.crossing->left_edge, c.left_edge);
    EXPECT_EQ(d.crossing->vertical, c.vertical) << c.y;
    EXPECT_EQ(d.crossing->lock_keys, lock_bit::kCaps | lock_bit::kEdgeSender);
    EXPECT_TRUE(d.park);
    EXPECT_EQ(d.reports, 0);
    EXPECT_EQ(d.verdict, HookVerdict::kSwallow);
  }
}

TEST(KmHookSteps, NoCrossingWhileTheTransferWindowShowsOrTheLinkIsDownOrWhileSwitching) {
  KmReport report;
  HookCarry carry;
  KmView view = Armed();
  view.transfer_window_visible = true;
  EXPECT_FALSE(DecideMouse(Move(W + 10, 5), view, report, carry).crossing);
  view = Armed();
  view.link_up = false;
  EXPECT_FALSE(DecideMouse(Move(W + 10, 5), view, report, carry).crossing);
  for (bool entering : {false, true}) {
    view = Armed();
    (entering ? view.edge_entering : view.edge_switching) = true;
    for (const MouseHookEvent& e : {Move(W + 10, 5), Move(3, 3), Button(MouseAction::kLeftUp)}) {
      MouseDecision d = DecideMouse(e, view, report, carry);
      EXPECT_FALSE(d.crossing);
      EXPECT_EQ(d.reports, 0);
      EXPECT_EQ(d.verdict, HookVerdict::kSwallow);
    }
  }
  KmView off;
  off.screen = view.screen;
  off.link_up = true;
  KmReport untouched;
  MouseDecision d = DecideMouse(Move(W + 10, 5), off, untouched, carry);
  EXPECT_EQ(d.verdict, HookVerdict::kPass);
  EXPECT_EQ(untouched.request().cdb[4], 0) << "not armed: the report is left alone";
}

TEST(KmHookSteps, CrossingWithTheLeftButtonHeldResetsButtonsAndTheReleaseIsPassedAndReported) {
  KmReport report;
  HookCarry carry;
  MouseDecision down =
      DecideMouse(Button(MouseAction::kLeftDown), Armed(false, peer_side::kLeft), report, carry);
  EXPECT_EQ(down.verdict, HookVerdict::kPass) << "the drag starts here";
  EXPECT_EQ(down.reports, 0);
  EXPECT_EQ(report.buttons(), km_button::kLeft);
  MouseDecision cross = DecideMouse(Move(-2, 300), Armed(false, peer_side::kLeft), report, carry);
  ASSERT_TRUE(cross.crossing);
  EXPECT_EQ(cross.crossing->left_edge, 1);
  EXPECT_EQ(report.buttons(), 0);
  report.SetButton(km_button::kRight, true);  // pressed over there meanwhile
  MouseDecision up = DecideMouse(Button(MouseAction::kLeftUp), Armed(true, peer_side::kLeft), report, carry);
  EXPECT_EQ(up.reports, 1);
  EXPECT_EQ(up.verdict, HookVerdict::kPass) << "dropped onto TMouseHide here";
  EXPECT_EQ(report.buttons(), km_button::kRight);
}

TEST(KmHookSteps, ButtonsAndWheelOnThePeer) {
  struct Case {
    MouseHookEvent event;
    uint8_t buttons, wheel;
    HookVerdict verdict;
    int reports;
  };
  // Any wheel amount goes by its sign; small amounts add up into notches, one report per 120, and
  // the rest waits for the next turn (a high-resolution wheel's 15s, a fast spin merged into 240).
  const Case cases[] = {
      {Button(MouseAction::kRightDown), 2, 0, HookVerdict::kSwallow, 1},
      {Button(MouseAction::kMiddleDown), 6, 0, HookVerdict::kSwallow, 1},
      {Button(MouseAction::kWheel, 120), 6, 1, HookVerdict::kSwallow, 1},
      {Button(MouseAction::kWheel, 240), 6, 1, HookVerdict::kSwallow, 2},
      {Button(MouseAction::kWheel, -120), 6, 0xFF, HookVerdict::kSwallow, 1},
      {Button(MouseAction::kWheel, -360), 6, 0xFF, HookVerdict::kSwallow, 3},
      {Button(MouseAction::kWheel, 30), 6, 0, HookVerdict::kSwallow, 0},
      {Button(MouseAction::kWheel, 30), 6, 0, HookVerdict::kSwallow, 0},
      {Button(MouseAction::kWheel, 30), 6, 0, HookVerdict::kSwallow, 0},
      {Button(MouseAction::kWheel, 45), 6, 1, HookVerdict::kSwallow, 1},  // 135: one notch, 15 kept
      {Button(MouseAction::kWheel, 105), 6, 1, HookVerdict::kSwallow, 1},
      {Button(MouseAction::kWheel, 60), 6, 0, HookVerdict::kSwallow, 0},
      {Button(MouseAction::kWheel, -15), 6, 0, HookVerdict::kSwallow, 0},  // the other way starts afresh
      {Button(MouseAction::kWheel, -105), 6, 0xFF, HookVerdict::kSwallow, 1},
      {Button(MouseAction::kRightUp), 4, 0, HookVerdict::kSwallow, 1},
      {Button(MouseAction::kOther), 4, 0, HookVerdict::kSwallow, 1},
      {Button(MouseAction::kMiddleUp), 0, 0, HookVerdict::kSwallow, 1},
  };
  KmReport report;
  HookCarry carry;
  int row = 0;
  for (const Case& c : cases) {
    MouseDecision d = DecideMouse(c.event, Armed(true), report, carry);
    EXPECT_EQ(report.buttons(), c.buttons) << row;
    EXPECT_EQ(report.request().cdb[10], c.wheel) << row;
    EXPECT_EQ(d.reports, c.reports) << row;
    EXPECT_EQ(d.verdict, c.verdict) << row;
    ++row;
  }
  // Remote control without a link forwards all the same.
  KmView remote = Armed(true);
  remote.link_up = false;
  remote.km_armed = true;
  remote.remote_form_visible = true;
  MouseDecision d = DecideMouse(Move(W + 9, H - 1), remote, report, carry);
  EXPECT_EQ(d.reports, 1);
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

// A desktop of two monitors: the primary (W x H at 0,0) and a second one beside it.
KmView TwoMonitors(bool second_on_right, bool on_peer, uint8_t side) {
  KmView view = Armed(on_peer, side);
  platform::MonitorRect second = second_on_right ? platform::MonitorRect{W, 200, 1280, 1024}
                                                 : platform::MonitorRect{-1280, -100, 1280, 1024};
  view.monitors = {{0, 0, W, H}, second};
  view.screen = second_on_right ? platform::ScreenMetrics{W, H, 0, 0, W + 1280, 1224}
                                : platform::ScreenMetrics{W, H, -1280, -100, W + 1280, 1180};
  return view;
}

TEST(KmHookSteps, TwoMonitorsCrossAtTheDesktopsOuterEdgeAndMoveFromWhereThePointerIsParked) {
  struct Case {
    bool second_on_right;
    uint8_t side;
    int32_t x, y;
    bool crosses;
    uint8_t vertical;
  };
  const Case cases[] = {
      {true, peer_side::kRight, W + 5, 540, false, 0},            // onto the second monitor: no crossing
      {true, peer_side::kRight, W + 1280, 200 + 512, true, 127},  // its outer edge, scaled to it
      {true, peer_side::kRight, W + 1290, 1223, true, 254},
      {true, peer_side::kLeft, -1, 540, true, 127},  // the primary is the left edge
      {false, peer_side::kLeft, -1, 540, false, 0},  // onto the left monitor
      {false, peer_side::kLeft, -1281, 412, true, 127},
      {false, peer_side::kRight, W, 0, true, 0},
  };
  for (const Case& c : cases) {
    KmReport report;
    HookCarry carry;
    KmView view = TwoMonitors(c.second_on_right, false, c.side);
    MouseDecision d = DecideMouse(Move(c.x, c.y), view, report, carry);
    ASSERT_EQ(d.crossing.has_value(), c.crosses) << c.x;
    if (c.crosses) {
      EXPECT_EQ(d.crossing->vertical, c.vertical) << c.x << "," << c.y;
    }
  }
  // On the peer: each move is measured from the real park point, so a monitor past the primary's
  // corner makes no drift.
  for (bool right : {true, false}) {
    KmReport report;
    HookCarry carry;
    KmView view = TwoMonitors(right, true, peer_side::kRight);
    view.park = {W - 1, H - 1};
    DecideMouse(Move(W - 1, H - 1), view, report, carry);
    EXPECT_EQ(report.request().cdb[8], 0);
    EXPECT_EQ(report.request().cdb[9], 0);
    DecideMouse(Move(W + 4, H - 3), view, report, carry);
    EXPECT_EQ(report.request().cdb[8], 5);
    EXPECT_EQ(report.request().cdb[9], 0xFE);
  }
}

TEST(KmHookSteps, APointerComesBackInsideTheOuterEdgeScaledToTheMonitorThere) {
  const std::vector<platform::MonitorRect> one = {{0, 0, W, H}};
  const std::vector<platform::MonitorRect> right = {{0, 0, W, H}, {W, 200, 1280, 1024}};
  const std::vector<platform::MonitorRect> left = {{0, 0, W, H}, {-1280, -100, 1280, 1024}};
  struct Case {
    const std::vector<platform::MonitorRect>* monitors;
    uint8_t left_edge, vertical;
    platform::CursorPoint at;
  };
  const Case cases[] = {
      {&one, 1, 255, {W - 12, H}},          {&one, 0, 0, {8, 0}},
      {&right, 1, 0, {W + 1280 - 12, 200}}, {&right, 1, 255, {W + 1280 - 12, 1224}},
      {&right, 0, 127, {8, 537}},           {&left, 0, 127, {-1280 + 8, -100 + 509}},
      {&left, 1, 51, {W - 12, 216}},
  };
  for (const Case& c : cases) {
    EdgeEvent e;
    e.kind = edge_kind::kCrossing;
    e.left_edge = c.left_edge;
    e.vertical = c.vertical;
    EXPECT_EQ(EnteringPoint(e, *c.monitors), c.at) << int(c.left_edge) << " " << int(c.vertical);
  }
  // A crossing given up comes back at the edge it left through.
  EdgeEvent out;
  out.kind = edge_kind::kCrossing;
  out.left_edge = 0;
  out.vertical = 0;
  EXPECT_EQ(GiveBackPoint(out, right), (platform::CursorPoint{W + 1280 - 12, 200}));
}

TEST(KmHookSteps, TheCrossingStartsTheKeyboardAfreshAndShiftEscapeStillLeavesWhileSwitching) {
  KmReport report;
  HookCarry carry;
  UsageTable usages = UsageTable::For(0x0409);
  report.BeginKeyboard();
  report.SetModifier(km_modifier::kLeftCtrl, true);
  report.SetKey(0x16);
  ASSERT_TRUE(DecideMouse(Move(W, 10), Armed(), report, carry).crossing);
  EXPECT_EQ(report.modifiers(), 0) << "Ctrl let go while switching must not come back";
  EXPECT_EQ(report.key(), 0);
  KmView switching = Armed();
  switching.edge_switching = true;
  KeyDecision shift = DecideKey(Key(0xA0, true), switching, usages, 0x0409, report);
  EXPECT_EQ(shift.verdict, HookVerdict::kPass);
  ASSERT_TRUE(shift.shift_held);
  switching.shift_held = *shift.shift_held;
  KeyDecision escape = DecideKey(Key(0x1B, true), switching, usages, 0x0409, report);
  EXPECT_TRUE(escape.leave);
  EXPECT_FALSE(escape.send_report);
}

TEST(KmHookSteps, TheProgramsOwnInputPassesUnrecorded) {
  KmReport report;
  HookCarry carry;
  UsageTable usages = UsageTable::For(0x0409);
  KeyHookEvent up = Key(0xA2, false);
  up.injected = up.own_input = true;
  report.BeginKeyboard();
  report.SetModifier(km_modifier::kLeftCtrl, true);
  KeyDecision d = DecideKey(up, Armed(true), usages, 0x0409, report);
  EXPECT_EQ(d.verdict, HookVerdict::kPass);
  EXPECT_FALSE(d.send_report);
  EXPECT_EQ(report.modifiers(), km_modifier::kLeftCtrl);
  MouseHookEvent click = Button(MouseAction::kLeftDown);
  click.injected = click.own_input = true;
  MouseDecision m = DecideMouse(click, Armed(true), report, carry);
  EXPECT_EQ(m.verdict, HookVerdict::kPass);
  EXPECT_EQ(m.reports, 0);
  EXPECT_EQ(report.buttons(), 0);
}

// The key's position decides its usage, whatever the layout prints on it and whatever the system's
// locale: a row per layout with the virtual key that layout gives the position.
TEST(KmHookSteps, KeysGoByTheirPositionOnEveryLayout) {
  struct Case {
    const char* layout;
    uint32_t lcid;
    uint8_t scan;
    bool extended;
    uint8_t virtual_key;
    uint8_t usage;
  };
  const Case cases[] = {
      {"US", 0x0409, 0x10, false, 'Q', 0x14},
      {"French AZERTY", 0x040C, 0x10, false, 'A', 0x14},
      {"French AZERTY", 0x040C, 0x11, false, 'Z', 0x1A},
      {"French AZERTY", 0x040C, 0x1E, false, 'Q', 0x04},
      {"French ISO key", 0x040C, 0x56, false, 0xE2, 0x64},
      {"German", 0x0407, 0x15, false, 'Z', 0x1C},
      {"German", 0x0407, 0x2C, false, 'Y', 0x1D},
      {"German locale, US layout", 0x0407, 0x15, false, 'Y', 0x1C},
      {"Swiss German", 0x0807, 0x15, false, 'Z', 0x1C},
      {"Swiss German", 0x0807, 0x2C, false, 'Y', 0x1D},
      {"UK ISO key", 0x0809, 0x56, false, 0xDC, 0x64},
      {"UK hash", 0x0809, 0x2B, false, 0xDE, 0x31},
      {"Japanese Ro", 0x0411, 0x73, false, 0xE2, 0x87},
      {"Japanese Yen", 0x0411, 0x7D, false, 0xDC, 0x89},
      {"keypad Enter", 0x0409, 0x1C, true, 0x0D, 0x58},
      {"Num Lock", 0x0409, 0x45, true, 0x90, 0x53},
      {"Pause", 0x0409, 0x45, false, 0x13, 0x48},
      {"right Alt", 0x0407, 0x38, true, 0xA5, 0},  // a modifier: its bit, no key
      {"F13", 0x0409, 0x64, false, 0x7C, 0x68},
      {"F24", 0x0409, 0x76, false, 0x87, 0x73},
      // Without a scan code (a program's synthesized key): the virtual key and the locale.
      {"no scan code", 0x0409, 0, false, 'Q', 0x14},
      {"no scan code, German", 0x0407, 0, false, 'Y', 0x1D},
      {"no scan code, F13", 0x0409, 0, false, 0x7C, 0x68},
      {"no scan code, F23", 0x0409, 0, false, 0x86, 0x72},
      {"no scan code, F24", 0x0409, 0, false, 0x87, 0x73},
  };
  for (const Case& c : cases) {
    KmReport report;
    KeyHookEvent e = Key(c.virtual_key, true);
    e.scan_code = c.scan;
    e.flags = c.extended ? platform::hook_flag::kKeyExtended : 0;
    UsageTable usages = UsageTable::For(c.lcid);
    DecideKey(e, Armed(true), usages, c.lcid, report);
    EXPECT_EQ(report.key(), c.usage) << c.layout << " " << std::hex << int(c.scan);
  }
}

TEST(KmState, TransitionsAreCheckedAndEveryEndOfForwardingReleases) {
  KmState state;
  int releases = 0;
  state.SetOnForwardingEnded([&] { ++releases; });
  state.Arm();
  EXPECT_FALSE(state.PeerTookPointer()) << "an acknowledgement nobody waits for";
  EXPECT_FALSE(state.KmOnPeer());
  EXPECT_TRUE(state.BeginSwitching());
  EXPECT_FALSE(state.BeginSwitching()) << "a second crossing";
  EXPECT_TRUE(state.PeerTookPointer());
  EXPECT_TRUE(state.KmOnPeer());
  EXPECT_FALSE(state.EdgeSwitching());
  EXPECT_FALSE(state.BeginSwitching()) << "the pointer is over there";
  EXPECT_EQ(releases, 0);
  // Each way forwarding ends releases once; a transition that keeps it does not.
  struct Path {
    const char* name;
    void (*end)(KmState&);
  };
  const Path paths[] = {
      {"back here", [](KmState& s) { s.ReturnToThisPc(); }},
      {"entering", [](KmState& s) { s.BeginEntering(); }},
      {"PIP mode", [](KmState& s) { s.StopSharing(); }},
      {"link down", [](KmState& s) { s.LinkDown(); }},
  };
  for (const Path& path : paths) {
    state.EndEntering();
    state.Arm();
    state.BeginSwitching();
    state.PeerTookPointer();
    state.SetShiftHeld(true);
    releases = 0;
    path.end(state);
    EXPECT_EQ(releases, 1) << path.name;
  }
  releases = 0;
  // The viewer's forwarding is the program's state; its end calls its own handler.
  ProgramState program([](int) {});
  program.SetOnPipControlEnded([&] { ++releases; });
  program.SetPipControl(true);
  program.SetPipControl(true);
  EXPECT_EQ(releases, 0);
  program.SetPipControl(false);
  EXPECT_EQ(releases, 1) << "the pointer left the viewer's image";
  state.Arm();
  state.BeginSwitching();
  EXPECT_TRUE(state.GiveUpSwitching());
  EXPECT_FALSE(state.PeerTookPointer()) << "too late";
  EXPECT_EQ(releases, 1);
}

TEST(KmState, ShiftHeldIsForgottenWhenSharingStartsOrEnds) {
  KmState state;
  state.Arm();
  state.SetShiftHeld(true);
  state.Disarm();  // Shift+Esc: the Shift's release comes while the hooks no longer look
  state.Arm();
  EXPECT_FALSE(state.ShiftHeld()) << "the next session would end at the first Escape";
  state.SetShiftHeld(true);
  state.StartRemoteControl();
  EXPECT_FALSE(state.ShiftHeld());
}

}  // namespace
}  // namespace halvex::tray
