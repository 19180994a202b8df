// The test flavour's cable input under Wine: keyboard and mouse reports become the PC's real input.
#include "tests/windows_on_cable/cable_input_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace halvex::platform {
namespace {

bool Down(int virtual_key) {
  return (GetAsyncKeyState(virtual_key) & 0x8000) != 0;
}

TEST(CableReportsAsWin32Input, KeyReportsPressAndReleaseTheirKeys) {
  CableReportsAsWin32Input input;
  input.Keyboard(0x02, 0x04);  // left Shift + usage 4, the A key
  EXPECT_TRUE(Down(VK_LSHIFT) || Down(VK_SHIFT));
  EXPECT_TRUE(Down('A'));
  input.Keyboard(0x02, 0x05);  // B replaces A
  EXPECT_FALSE(Down('A'));
  EXPECT_TRUE(Down('B'));
  input.Keyboard(0, 0);
  EXPECT_FALSE(Down('B'));
  EXPECT_FALSE(Down(VK_SHIFT));
}

TEST(CableReportsAsWin32Input, MouseReportsMoveThePointerAndHoldButtons) {
  // Wine moves the pointer of a program only with a display.
  if (GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0) GTEST_SKIP() << "no display";
  SetCursorPos(200, 200);
  CableReportsAsWin32Input input;
  // Small steps, below the system's acceleration threshold (a mouse's moves are accelerated as any
  // hardware mouse's).
  input.Mouse(0, 4, -3, 0);
  POINT at{};
  GetCursorPos(&at);
  EXPECT_EQ(at.x, 204);
  EXPECT_EQ(at.y, 197);
  input.Mouse(1, 0, 0, 0);
  EXPECT_TRUE(Down(VK_LBUTTON));
  input.Mouse(0, 0, 0, 0);
  EXPECT_FALSE(Down(VK_LBUTTON));
}

}  // namespace
}  // namespace halvex::platform
