// The win32 low-level hooks under Wine: they see SendInput events, marked injected, and can swallow them.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <vector>

#include "platform/platform.h"

namespace halvex::platform {
namespace {

// Low-level hooks run while the installing thread handles its messages. The deadline is for a
// machine busy with other tests: an event goes through the X server and the wineserver first.
bool PumpUntil(const std::function<bool()>& done) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < 20000;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (done()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return done();
}

// The system skips the hooks of a thread that has not looked at its messages for 5 s, as a hung
// one (a test program starting on a busy machine can take that long from its first window to its
// first event): the thread looks just before each event.
void LookAtMessages() {
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
}

void SendMouseTo(int x, int y) {
  LookAtMessages();
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = x * 65536 / GetSystemMetrics(SM_CXSCREEN);
  input.mi.dy = y * 65536 / GetSystemMetrics(SM_CYSCREEN);
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &input, sizeof input);
}

void SendKey(WORD key, bool down) {
  LookAtMessages();
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

TEST(Win32InputHooks, SeeSendInputEventsAndSwallowThem) {
  auto host = MakeHostPlatform();
  Input& input = host->input();
  if (GetSystemMetrics(SM_CXSCREEN) < 200) GTEST_SKIP() << "no screen here";
  input.SetCursorPosition(100, 100);

  std::vector<MouseHookEvent> mice;
  bool swallow = true;
  auto mouse = input.InstallMouseHook([&](const MouseHookEvent& e) {
    mice.push_back(e);
    return swallow ? HookVerdict::kSwallow : HookVerdict::kPass;
  });
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(input.InstallMouseHook([](const MouseHookEvent&) { return HookVerdict::kPass; }), nullptr);
  SendMouseTo(150, 120);
  ASSERT_TRUE(PumpUntil([&] { return !mice.empty(); })) << "the hook saw the injected move";
  EXPECT_EQ(mice[0].action, MouseAction::kMove);
  EXPECT_TRUE(mice[0].injected);
  EXPECT_NEAR(mice[0].x, 150, 1);
  EXPECT_NEAR(mice[0].y, 120, 1);
  EXPECT_EQ(input.CursorPosition(), (CursorPoint{100, 100})) << "swallowed";

  swallow = false;
  SendMouseTo(160, 130);
  ASSERT_TRUE(PumpUntil([&] { return mice.size() >= 2 && input.CursorPosition().x != 100; }));
  EXPECT_NEAR(input.CursorPosition().x, 160, 1);
  mouse.reset();

  std::vector<KeyHookEvent> keys;
  auto keyboard = input.InstallKeyboardHook([&](const KeyHookEvent& e) {
    keys.push_back(e);
    return e.virtual_key == 'Q' ? HookVerdict::kSwallow : HookVerdict::kPass;
  });
  ASSERT_NE(keyboard, nullptr);
  SendKey('Q', true);
  ASSERT_TRUE(PumpUntil([&] { return !keys.empty(); }));
  EXPECT_EQ(keys[0].virtual_key, 'Q');
  EXPECT_TRUE(keys[0].Down());
  EXPECT_TRUE(keys[0].injected);
  EXPECT_FALSE(GetAsyncKeyState('Q') & 0x8000) << "swallowed";
  SendKey('Q', false);
  SendKey('W', true);
  ASSERT_TRUE(PumpUntil([&] { return keys.size() >= 3; }));
  EXPECT_FALSE(keys[1].Down());
  EXPECT_NE(keys[1].flags & hook_flag::kKeyUp, 0u);
  EXPECT_TRUE(PumpUntil([&] { return (GetAsyncKeyState('W') & 0x8000) != 0; })) << "passed on";
  SendKey('W', false);
  PumpUntil([&] { return keys.size() >= 4; });
}

}  // namespace
}  // namespace halvex::platform
