// A user's push past a screen edge, repeated until the pointer crosses, as a user pushes again. On a
// loaded PC the system passes a low-level hook over for an event its UI thread does not take within the
// hook time-out (Windows does, and the virtual PC with it): that push only takes the pointer to the edge.
#pragma once

#include "tests/support/wait.h"

namespace halvex::test_support {

// Between two pushes: a hook that started in time but answers late still crosses, and a push after a
// crossing would move the pointer on over there.
inline constexpr int kCrossingSettleMs = 2000;
inline constexpr int kCrossingPushes = 5;

// Calls `push` (one move past the edge) until `crossed` holds (asked every `poll_ms` for up to
// kCrossingSettleMs after each push), at most kCrossingPushes times; whether it crossed.
template <typename Push, typename Crossed>
bool PushUntilItCrosses(Push&& push, Crossed&& crossed, int poll_ms = 1) {
  for (int pushes = 0; pushes < kCrossingPushes; ++pushes) {
    push();
    if (Eventually(crossed, kCrossingSettleMs, poll_ms)) return true;
  }
  return false;
}

}  // namespace halvex::test_support
