// The input facet's screen side (platform/input.h), one source for both backends: the virtual PC's
// configured monitors in the linux presets, the real display under Wine in the windows preset. The
// hooks and injection are tested beside each backend (they take the real pointer on Windows).
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/input.h"
#include "platform/tests/contract/contract_platform.h"

namespace halvex::platform::contract {
namespace {

// The primary monitor is the primary screen at 0,0; the virtual screen is the rectangle around every
// monitor.
TEST(InputContract, TheScreenMetricsAreTheMonitors) {
  ContractPlatform pc("input-contract");
  Input& input = pc->input();
  const ScreenMetrics screen = input.Screen();
  const std::vector<MonitorRect> monitors = input.Monitors();
  ASSERT_FALSE(monitors.empty()) << BackendName();
  EXPECT_EQ(monitors[0], (MonitorRect{0, 0, screen.width, screen.height}));
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  for (const MonitorRect& m : monitors) {
    left = std::min(left, m.left);
    top = std::min(top, m.top);
    right = std::max(right, m.right());
    bottom = std::max(bottom, m.bottom());
  }
  EXPECT_EQ(screen.virtual_left, left);
  EXPECT_EQ(screen.virtual_top, top);
  EXPECT_EQ(screen.virtual_width, right - left);
  EXPECT_EQ(screen.virtual_height, bottom - top);
}

TEST(InputContract, AKeyStateHoldsOnlyTheHeldAndToggledBits) {
  ContractPlatform pc("input-contract");
  for (uint8_t key : {virtual_key::kCapital, virtual_key::kNumLock, virtual_key::kShift, uint8_t{'Q'}})
    EXPECT_EQ(pc->input().KeyState(key) & 0x7FFE, 0) << int(key);
}

}  // namespace
}  // namespace halvex::platform::contract
