/*
 * Checks two calculations on window geometry: scaling lengths and rectangles from 96 DPI to
 * another DPI, and moving a window that lies off every monitor onto the nearest one. Both tests
 * run through a table, and each case adds its own input or description to the failure message.
 */
#include "platform/ui_dpi.h"

#include <gtest/gtest.h>

namespace halvex::platform {
namespace {

TEST(UiDpi, SizesScaleAndRoundAsMulDiv) {
  struct Case {
    int32_t value, dpi, scaled;
  };
  const Case cases[] = {
      {494, 96, 494}, {494, 144, 741}, {494, 192, 988}, {309, 144, 464},  // 463.5 rounds up
      {11, 120, 14},  {5, 144, 8},     {74, 168, 130},  {-5, 144, -8},    // halves away from zero
      {56, 0, 56},                                                        // no DPI: as at 96
  };
  for (const Case& c : cases) EXPECT_EQ(ScaleForDpi(c.value, c.dpi), c.scaled) << c.value << " at " << c.dpi;
  // The height of 45 gives 67.5 at 144 DPI and rounds up to 68, like the single values above.
  EXPECT_EQ(ScaleForDpi(Bounds{8, 8, 200, 45}, 144), (Bounds{12, 12, 300, 68}));
}

TEST(UiDpi, APlaceOffEveryMonitorMovesOntoTheNearest) {
  // Left, top, width, height: the second monitor ends at 1920 + 1280 = 3200, so a window 960 wide
  // pushed against its right edge starts at 2240.
  const std::vector<Bounds> two = {{0, 0, 1920, 1040}, {1920, 0, 1280, 984}};
  struct Case {
    const char* what;
    Bounds window, kept;
  };
  const Case cases[] = {
      {"on the primary", {480, 270, 960, 540}, {480, 270, 960, 540}},
      {"partly on the second", {3100, 900, 960, 540}, {3100, 900, 960, 540}},
      {"right of both: onto the second, its right edge at the second's",
       {4000, 100, 960, 540},
       {2240, 100, 960, 540}},
      {"above the primary", {100, -900, 960, 540}, {100, 0, 960, 540}},
      {"left and below: the nearer corner", {-2000, 3000, 400, 300}, {0, 740, 400, 300}},
      {"larger than the monitor: its top left on it", {-5000, 0, 2500, 1200}, {0, 0, 2500, 1200}},
  };
  for (const Case& c : cases) EXPECT_EQ(KeptOnMonitor(c.window, two), c.kept) << c.what;
  EXPECT_EQ(KeptOnMonitor({9000, 9000, 10, 10}, {}), (Bounds{9000, 9000, 10, 10})) << "no monitors known";
}

}  // namespace
}  // namespace halvex::platform
