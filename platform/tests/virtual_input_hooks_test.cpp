// The low-level hooks of a virtual PC: what they see, what swallowing does, the order of events
// injected from a hook, the UI thread they run on, and the system dropping a hook that does not answer.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_pc_control.h"

namespace halvex::platform {
namespace {

using Kind = InjectedInput::Kind;
using Hooked = InjectedInput::Hooked;

TEST(VirtualInputHooks, SeeEveryEventBeforeItTakesEffectAndSwallowingStopsIt) {
  VirtualInput input({1920, 1080, 0, 0, 1920, 1080});
  std::vector<MouseHookEvent> mice;
  std::vector<KeyHookEvent> keys;
  auto mouse_hook = input.InstallMouseHook([&](const MouseHookEvent& e) {
    mice.push_back(e);
    // Swallows moves that would leave the right edge of the screen and presses of the right
    // button, and lets everything else through.
    return e.x >= 1920 || e.action == MouseAction::kRightDown ? HookVerdict::kSwallow : HookVerdict::kPass;
  });
  auto key_hook = input.InstallKeyboardHook([&](const KeyHookEvent& e) {
    keys.push_back(e);
    return e.virtual_key == 'Q' ? HookVerdict::kSwallow : HookVerdict::kPass;
  });
  ASSERT_TRUE(mouse_hook && key_hook);
  EXPECT_EQ(input.InstallMouseHook([](const MouseHookEvent&) { return HookVerdict::kPass; }), nullptr)
      << "one hook of a kind";

  input.SetCursorPosition(1900, 500);  // not an input event: no hook sees it
  input.UserMouseMove(30, -10);        // past the right edge: the hook sees 1930 and swallows
  EXPECT_EQ(input.CursorPosition(), (CursorPoint{1900, 500}));
  input.UserMouseMove(10, -600);  // above the screen: seen unclipped, then clipped when applied
  EXPECT_EQ(input.CursorPosition(), (CursorPoint{1910, 0}));
  // One call with three flags reaches the hook as three events. Only the right button is
  // swallowed; the left press and the wheel still take effect.
  input.MouseEvent(mouse_flag::kRightDown | mouse_flag::kLeftDown | mouse_flag::kWheel, 0, 0, 240);
  EXPECT_LT(input.KeyState(virtual_key::kLeftButton), 0);
  EXPECT_GE(input.KeyState(virtual_key::kRightButton), 0) << "swallowed";
  // Two moves and the three parts of the last call; the SetCursorPosition is not among them.
  ASSERT_EQ(mice.size(), 5u);
  EXPECT_EQ(mice[0].x, 1930);
  EXPECT_FALSE(mice[0].injected);
  EXPECT_EQ(mice[1].y, -100);
  EXPECT_EQ(mice[2].action, MouseAction::kLeftDown) << "one call's parts in the system's order";
  EXPECT_EQ(mice[3].action, MouseAction::kRightDown);
  EXPECT_EQ(mice[4].action, MouseAction::kWheel);
  EXPECT_EQ(mice[4].wheel, 240);
  EXPECT_TRUE(mice[4].injected);
  EXPECT_EQ(mice[4].flags, hook_flag::kMouseInjected);

  input.UserKey('Q', true);
  EXPECT_GE(input.KeyState('Q'), 0);
  // While Alt is held, keys are reported as system keys: the F below arrives as kSystemDown with
  // the Alt flag set, and the release of Alt itself as kSystemUp.
  input.KeyEvent(0xA4, 0x38, 0);  // left Alt: a system key from now on
  input.KeyEvent('F', 0x21, key_flag::kExtendedKey);
  input.UserKey(0xA4, false);
  EXPECT_LT(input.KeyState('F'), 0);
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].action, KeyAction::kDown);
  EXPECT_FALSE(keys[0].injected);
  EXPECT_EQ(keys[1].action, KeyAction::kSystemDown);
  EXPECT_EQ(keys[2].action, KeyAction::kSystemDown);
  EXPECT_EQ(keys[2].flags, hook_flag::kKeyExtended | hook_flag::kKeyInjected | hook_flag::kKeyAltDown);
  EXPECT_EQ(keys[2].scan_code, 0x21);
  EXPECT_EQ(keys[3].action, KeyAction::kSystemUp);
  EXPECT_EQ(keys[3].flags & hook_flag::kKeyUp, hook_flag::kKeyUp);

  auto log = input.Injected();
  // The log has one entry for each call, not for each hook event: the cursor set, two moves, the
  // three-part mouse call and four keys. Swallowed input is logged too.
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[1].kind, Kind::kUserMouse);
  EXPECT_EQ(log[1].hooked, Hooked::kSwallowed);
  EXPECT_EQ(log[2].hooked, Hooked::kPassed);
  // One of this call's three parts was swallowed and two passed.
  EXPECT_EQ(log[3].hooked, Hooked::kPartly);
  EXPECT_EQ(log[4].kind, Kind::kUserKey);
  EXPECT_EQ(log[4].hooked, Hooked::kSwallowed);

  mouse_hook.reset();
  input.UserMouseMove(100, 100);
  EXPECT_EQ(mice.size(), 5u) << "removed";
  EXPECT_EQ(input.Injected().back().hooked, Hooked::kPassed) << "the keyboard hook is still there";
  // With one hook of either kind left, a mouse move was still logged as passed; kNoHook appears
  // once both are gone.
  key_hook.reset();
  input.UserMouseMove(1, 1);
  EXPECT_EQ(input.Injected().back().hooked, Hooked::kNoHook);
}

TEST(VirtualInputHooks, InputInjectedByAHookReachesTheHooksAfterItReturns) {
  VirtualInput input({800, 600, 0, 0, 800, 600});
  std::vector<std::string> seen;
  // For letters the virtual-key code equals the ASCII code, so the cast gives readable entries.
  auto keys = input.InstallKeyboardHook([&](const KeyHookEvent& e) {
    seen.push_back(std::string(e.Down() ? "down " : "up ") + static_cast<char>(e.virtual_key));
    if (e.virtual_key == 'A' && e.Down()) {
      input.KeyEvent('B', 0, key_flag::kKeyUp);  // queued behind this event
      seen.push_back("hook done");
    }
    return HookVerdict::kPass;
  });
  input.UserKey('A', true);
  // Had the injected key been delivered at once, "up B" would stand before "hook done". UserKey
  // returns only after the queued event has been handled too, so the list is already complete
  // here.
  EXPECT_EQ(seen, (std::vector<std::string>{"down A", "hook done", "up B"}));
}

TEST(VirtualInputHooks, CableReportsAreHardwareInputThroughTheHooks) {
  VirtualInput input({800, 600, 0, 0, 800, 600});
  std::vector<MouseHookEvent> mice;
  auto hook = input.InstallMouseHook([&](const MouseHookEvent& e) {
    mice.push_back(e);
    // Swallows just the button press, so one report from the cable is applied in part.
    return e.action == MouseAction::kLeftDown ? HookVerdict::kSwallow : HookVerdict::kPass;
  });
  input.SetCursorPosition(10, 10);
  CableInputSink sink = input.CableSink();
  // One report holds the left button, 20 to the left and 5 down. The hook gets it as a move and a
  // press: the move is applied and clipped from -10 to 0, while the swallowed press leaves the
  // button up.
  sink.mouse(0x01, -20, 5, 0);
  EXPECT_EQ(input.CursorPosition(), (CursorPoint{0, 15}));
  EXPECT_GE(input.KeyState(virtual_key::kLeftButton), 0);
  ASSERT_EQ(mice.size(), 2u);
  EXPECT_EQ(mice[0].x, -10) << "the push past the left edge is seen";
  EXPECT_FALSE(mice[0].injected);
  EXPECT_EQ(input.Injected().back().kind, Kind::kCableMouse);
  EXPECT_EQ(input.Injected().back().hooked, Hooked::kPartly);
}

// There is nothing to compare here: the test passes if both calls return although the VirtualInput
// behind the sink has been destroyed.
TEST(VirtualInputHooks, SinkOutlivingItsInputDoesNothing) {
  CableInputSink sink;
  {
    VirtualInput input({800, 600, 0, 0, 800, 600});
    sink = input.CableSink();
  }
  sink.keyboard(0x02, 0x04);
  sink.mouse(1, 1, 1, 0);
}

// A PC whose program runs its message loop on a thread of its own. Until the loop runs, the test's
// thread counts as the UI thread and would run the hooks itself.
struct RunningPc {
  RunningPc() : loop([this] { fixture.pc->ui().Run(); }) {
    while (!fixture.pc->ui().LoopRunning()) std::this_thread::yield();
  }
  // The loop must have ended before the fixture goes, because the thread is still using its PC
  // until then.
  ~RunningPc() {
    fixture.pc->ui().Quit(0);
    loop.join();
  }
  // Declared before the thread, so it is built first; the thread's function uses it as soon as it
  // starts.
  testing::VirtualPcFixture fixture{"hooks"};
  std::thread loop;
};

TEST(VirtualInputHooks, RunOnTheUiThreadAndASlowHookIsPassedOverThenDropped) {
  RunningPc running;
  VirtualPc& pc = *running.fixture.pc;
  std::unique_ptr<InputHook> hook;
  // Atomic because the hook writes them on the UI thread while the test reads them on its own.
  std::atomic<bool> on_ui_thread{false};
  std::atomic<int> calls{0};
  // Installs the hook on the UI thread, where its procedure will be called as well.
  pc.ui().Synchronize([&] {
    hook = pc.input().InstallKeyboardHook([&](const KeyHookEvent& e) {
      on_ui_thread.store(pc.ui().IsUiThread());
      ++calls;
      // Past the system's 300 ms for every key but A.
      if (e.virtual_key != 'A') std::this_thread::sleep_for(std::chrono::milliseconds(kHookTimeoutMs + 100));
      return HookVerdict::kSwallow;
    });
  });
  ASSERT_NE(hook, nullptr);
  VirtualPcControl control(pc);
  // A is answered in time, so the verdict counts and the key never goes down.
  EXPECT_EQ(control.Execute("user-key 0x41 down"), "ok\n");
  EXPECT_TRUE(on_ui_thread.load());
  EXPECT_GE(pc.input().KeyState('A'), 0);
  EXPECT_NE(control.Execute("input-events").find("user-key flags=0 vk=65 scan=30 hook=swallowed"),
            std::string::npos);

  // A procedure that answers too late is passed over: the key takes effect although it would have
  // been swallowed. At the third time-out the hook is gone, without a word.
  for (uint8_t key : {'B', 'C', 'D'}) {
    // Checked before each key: the hook survives the first and the second time-out and is gone
    // only after the third.
    EXPECT_TRUE(pc.input().hooks().Installed()) << key;
    pc.input().UserKey(key, true);
    EXPECT_LT(pc.input().KeyState(key), 0) << key;
  }
  EXPECT_EQ(pc.input().hooks().TimedOut(), 3u);
  EXPECT_FALSE(pc.input().hooks().Installed());
  control.Execute("sync");  // the last late procedure has finished
  int before = calls.load();
  pc.input().UserKey('E', true);
  EXPECT_LT(pc.input().KeyState('E'), 0);
  EXPECT_EQ(calls.load(), before) << "a removed hook is not called";
  // Releases the handle on the thread that installed it, and while the two atomics that the
  // procedure refers to still exist, as they are destroyed before the handle.
  pc.ui().Synchronize([&] { hook.reset(); });
}

// There is no running loop and no hook here, so the commands act at once and the log lines have no
// hook= field.
TEST(VirtualInputControl, UserCommandsAreHardwareInput) {
  testing::VirtualPcFixture fixture("user-input");
  VirtualPcControl control(*fixture.pc);
  EXPECT_EQ(control.Execute("user-mouse-to 100 200"), "cursor x=100 y=200\nok\n");
  // 100 - 150 is -50, which is clipped to 0 for the cursor; the log below keeps the -150.
  EXPECT_EQ(control.Execute("user-mouse -150 5"), "cursor x=0 y=205\nok\n");
  EXPECT_EQ(control.Execute("user-button left down"), "ok\n");
  EXPECT_EQ(control.Execute("user-wheel -120"), "ok\n");
  EXPECT_EQ(control.Execute("user-key 0x41 down"), "ok\n");
  EXPECT_LT(fixture.pc->input().KeyState(virtual_key::kLeftButton), 0);
  EXPECT_LT(fixture.pc->input().KeyState('A'), 0);
  // The flags are Windows' mouse event bits in decimal: 32769 is 0x8001, an absolute move, 1 a
  // relative move, 2 the left button down, and 2048 the wheel. The key's scan code 30 was added by
  // the command, which was given only the key code.
  EXPECT_EQ(control.Execute("input-events"),
            "user-mouse flags=32769 x=100 y=200 data=0\n"
            "user-mouse flags=1 x=-150 y=5 data=0\n"
            "user-mouse flags=2 x=0 y=0 data=0\n"
            "user-mouse flags=2048 x=0 y=0 data=-120\n"
            "user-key flags=0 vk=65 scan=30\n"
            "ok\n");
  // Covers missing and non-numeric arguments, unknown words, and 0x141, which does not fit a
  // one-byte key code.
  const char* bad[] = {"user-mouse 1",         "user-mouse a b", "user-button left sideways",
                       "user-button top down", "user-wheel x",   "user-key 0x141 down",
                       "user-key 0x41 pressed"};
  // Finding "error " at position 0 means the answer starts with it; the rest of the message is
  // left open.
  for (const char* line : bad) EXPECT_EQ(control.Execute(line).rfind("error ", 0), 0u) << line;
}

}  // namespace
}  // namespace halvex::platform
