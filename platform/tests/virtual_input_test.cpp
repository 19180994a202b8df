// Input and clipboard of a virtual PC.
#include <gtest/gtest.h>

#include "platform/tests/virtual_pc_fixture.h"

namespace halvex::platform {
namespace {

// The PC's root is the caller's folder, which the TempFolder destructor deletes, so the folder has
// to be declared before the PC to be destroyed after it.
VirtualPcConfig SmallScreen(const testing::TempFolder& folder) {
  VirtualPcConfig config;
  config.root = folder.path();
  config.screen_width = 1920;
  config.screen_height = 1080;
  return config;
}

TEST(VirtualInput, CursorStaysOnTheScreen) {
  testing::TempFolder folder("input");
  VirtualPc pc(SmallScreen(folder));
  Input& input = pc.input();
  EXPECT_EQ(input.Screen().width, 1920);
  EXPECT_EQ(input.Screen().virtual_height, 1080);
  struct Case {
    int32_t x, y;
    CursorPoint expected;
  };
  // Points off the screen are moved to the nearest edge, and the call still succeeds. The last
  // reachable point is width - 1, height - 1: (1921, 1081) becomes (1919, 1079), and y = 1080 is
  // already one row too far.
  const Case cases[] = {
      {8, 540, {8, 540}}, {1921, 1081, {1919, 1079}}, {-5, -1, {0, 0}}, {960, 1080, {960, 1079}}};
  for (const auto& c : cases) {
    EXPECT_TRUE(input.SetCursorPosition(c.x, c.y));
    EXPECT_EQ(input.CursorPosition(), c.expected) << c.x << "," << c.y;
  }
  input.SetCursorPosition(100, 100);
  // Without kAbsolute the two numbers are offsets from the present position: 100 + 10 = 110 and
  // 100 - 20 = 80.
  input.MouseEvent(mouse_flag::kMove, 10, -20, 0);
  EXPECT_EQ(input.CursorPosition(), (CursorPoint{110, 80}));
  // Absolute coordinates are not pixels but places on a scale of 0 to 65535 over the whole screen:
  // 32768 is the middle, 1920 / 2 = 960, and 65535 is the last row, 1079.
  input.MouseEvent(mouse_flag::kMove | mouse_flag::kAbsolute, 32768, 65535, 0);
  EXPECT_EQ(input.CursorPosition(), (CursorPoint{960, 1079}));
}

TEST(VirtualInput, KeyAndButtonStatesFollowInjectedEvents) {
  testing::VirtualPcFixture fixture;
  VirtualInput& input = fixture.pc->input();
  EXPECT_EQ(input.KeyState(virtual_key::kCapital), 0);
  input.KeyEvent(virtual_key::kCapital, 0x45, key_flag::kExtendedKey);
  // The top bit says held and the lowest bit says toggled. The state is a signed 16-bit number, so
  // a held key reads as negative, which the later checks against 0 rely on; the cast keeps the
  // sign from spreading before the comparison with 0x8001.
  EXPECT_EQ(static_cast<uint16_t>(input.KeyState(virtual_key::kCapital)), 0x8001u) << "held and toggled";
  input.KeyEvent(virtual_key::kCapital, 0x45, key_flag::kExtendedKey);  // auto-repeat: no second toggle
  input.KeyEvent(virtual_key::kCapital, 0x45, key_flag::kExtendedKey | key_flag::kKeyUp);
  EXPECT_EQ(input.KeyState(virtual_key::kCapital), 1) << "toggled and not held";
  // A second full press turns the toggle off again, so the state goes from 1 back to 0.
  input.KeyEvent(virtual_key::kCapital, 0x45, 0);
  input.KeyEvent(virtual_key::kCapital, 0x45, key_flag::kKeyUp);
  EXPECT_EQ(input.KeyState(virtual_key::kCapital), 0);

  input.KeyEvent(0xA0, 0x2A, 0);  // left Shift also holds Shift
  EXPECT_LT(input.KeyState(virtual_key::kShift), 0);
  input.KeyEvent(0xA0, 0x2A, key_flag::kKeyUp);
  // Only the held bit matters here. Comparing with 0 for equality would also demand something of
  // the toggle bit.
  EXPECT_GE(input.KeyState(virtual_key::kShift), 0);

  // One event can carry several button flags. Each button keeps its own state, so the later
  // kLeftUp must leave the right button held.
  input.MouseEvent(mouse_flag::kLeftDown | mouse_flag::kRightDown, 0, 0, 0);
  EXPECT_LT(input.KeyState(virtual_key::kLeftButton), 0);
  EXPECT_LT(input.KeyState(virtual_key::kRightButton), 0);
  input.MouseEvent(mouse_flag::kLeftUp, 0, 0, 0);
  EXPECT_GE(input.KeyState(virtual_key::kLeftButton), 0);
  EXPECT_LT(input.KeyState(virtual_key::kRightButton), 0);

  // The log is compared as a whole below, so the events of the steps above have to go first.
  input.ClearInjected();
  input.MouseEvent(mouse_flag::kWheel, 0, 0, -120);
  input.KeyEvent(virtual_key::kScroll, 0x45, key_flag::kExtendedKey);
  input.SetCursorPosition(3, 4);
  // After the kind and the flags come x, y, the wheel amount, the virtual key and the scan code.
  // Cursor moves made with SetCursorPosition stand in the same log, in the order of the calls.
  EXPECT_EQ(input.Injected(), (std::vector<InjectedInput>{
                                  {InjectedInput::Kind::kMouse, mouse_flag::kWheel, 0, 0, -120, 0, 0},
                                  {InjectedInput::Kind::kKey, key_flag::kExtendedKey, 0, 0, 0, 0x91, 0x45},
                                  {InjectedInput::Kind::kSetCursor, 0, 3, 4, 0, 0, 0}}));
}

// A report tells the whole state of the device, not an event: the modifier bits and one key for
// the keyboard, the button bits and movement for the mouse. The input compares it with the
// previous report and logs just the differences.
TEST(VirtualInput, CableReportsBecomeHardwareEventsOfWhatChanged) {
  testing::VirtualPcFixture fixture;
  VirtualInput& input = fixture.pc->input();
  using Kind = InjectedInput::Kind;
  input.ApplyKeyboardReport(0x02, 0x04);  // left Shift + A
  EXPECT_LT(input.KeyState(virtual_key::kShift), 0);
  EXPECT_LT(input.KeyState('A'), 0);
  // Going from A to B gives two events, A up and then B down. Shift is in both reports and so
  // gives none.
  input.ApplyKeyboardReport(0x02, 0x05);  // A let go, B pressed, Shift still held
  input.ApplyKeyboardReport(0x00, 0x00);
  input.ApplyKeyboardReport(0x00, 0x39);  // Caps Lock
  input.ApplyKeyboardReport(0x00, 0x00);
  EXPECT_EQ(input.KeyState(virtual_key::kCapital), 1);
  EXPECT_GE(input.KeyState(virtual_key::kShift), 0);
  input.ApplyKeyboardReport(0x00, 0xFF);  // no key of the layout: nothing happens
  // Six reports make eight events: two each for the first three, one each for pressing and
  // releasing Caps Lock, none for 0xFF. The order counts too: modifiers come before keys, and a
  // key's release before the next key's press.
  EXPECT_EQ(input.Injected(), (std::vector<InjectedInput>{
                                  // With the scan code of the key's position, as a keyboard driver makes it.
                                  {Kind::kCableKey, 0, 0, 0, 0, 0xA0, 0x2A},
                                  {Kind::kCableKey, 0, 0, 0, 0, 'A', 0x1E},
                                  {Kind::kCableKey, key_flag::kKeyUp, 0, 0, 0, 'A', 0x1E},
                                  {Kind::kCableKey, 0, 0, 0, 0, 'B', 0x30},
                                  {Kind::kCableKey, key_flag::kKeyUp, 0, 0, 0, 0xA0, 0x2A},
                                  {Kind::kCableKey, key_flag::kKeyUp, 0, 0, 0, 'B', 0x30},
                                  {Kind::kCableKey, 0, 0, 0, 0, virtual_key::kCapital, 0x3A},
                                  {Kind::kCableKey, key_flag::kKeyUp, 0, 0, 0, virtual_key::kCapital, 0x3A},
                              }));

  input.ClearInjected();
  input.SetCursorPosition(100, 100);
  input.ApplyMouseReport(0x01, 10, -5, 0);
  input.ApplyMouseReport(0x01, 0, 0, 0);  // the same state again: no event
  // The button bits go from 0x01 to 0x02, so one event holds both the left release and the right
  // press. One wheel step down becomes -120, and kMove is left out since nothing moved.
  input.ApplyMouseReport(0x02, 0, 0, -1);
  EXPECT_EQ(input.CursorPosition(), (CursorPoint{110, 95}));
  EXPECT_GE(input.KeyState(virtual_key::kLeftButton), 0);
  EXPECT_LT(input.KeyState(virtual_key::kRightButton), 0);
  auto events = input.Injected();
  // SetCursorPosition is the first entry and the two reports that changed something are the
  // others. The size has to be asserted before the entries are indexed.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1],
            (InjectedInput{Kind::kCableMouse, mouse_flag::kMove | mouse_flag::kLeftDown, 10, -5, 0, 0, 0}));
  EXPECT_EQ(events[2], (InjectedInput{Kind::kCableMouse,
                                      mouse_flag::kLeftUp | mouse_flag::kRightDown | mouse_flag::kWheel, 0, 0,
                                      -120, 0, 0}));
}

TEST(VirtualClipboard, HoldsUnicodeTextAndCountsChanges) {
  testing::VirtualPcFixture fixture;
  VirtualClipboard& clipboard = fixture.pc->clipboard();
  std::u16string text;
  EXPECT_FALSE(clipboard.GetText(&text)) << "empty at start";
  uint32_t before = clipboard.SequenceNumber();
  EXPECT_TRUE(clipboard.SetText(u"Grüße \u65e5\u672c"));
  EXPECT_NE(clipboard.SequenceNumber(), before);
  ASSERT_TRUE(clipboard.GetText(&text));
  EXPECT_EQ(text, u"Grüße \u65e5\u672c");
  // The explicit length is needed: built from the bare literal, the string would already end at
  // the zero and the clipboard would never get the characters behind it.
  EXPECT_TRUE(clipboard.SetText(std::u16string(u"ab\0cd", 5)));
  ASSERT_TRUE(clipboard.GetText(&text));
  EXPECT_EQ(text, u"ab") << "text ends at its terminator";
  // Empty text is still a content: GetText succeeds here, while it fails on a clipboard that never
  // held any.
  EXPECT_TRUE(clipboard.SetText(u""));
  ASSERT_TRUE(clipboard.GetText(&text));
  EXPECT_TRUE(text.empty());

  // While busy, reading and writing both fail, and the refused write must not move the sequence
  // number, or watchers would see a change that never took place.
  clipboard.SetBusy(true);
  uint32_t busy_before = clipboard.SequenceNumber();
  EXPECT_FALSE(clipboard.SetText(u"x"));
  EXPECT_FALSE(clipboard.GetText(&text));
  EXPECT_EQ(clipboard.SequenceNumber(), busy_before);
}

}  // namespace
}  // namespace halvex::platform
