// Helpers for pass-by-pass tests: a clock whose sleeps return at once, and UI steps run in place.
#pragma once

#include <functional>

#include "platform/virtual/pc/virtual_clocks.h"

namespace halvex::tray::testing {

using InstantClock = platform::SteppingClock;

// Runs UI-thread steps in place (the test thread is the UI thread).
inline void RunInPlace(const std::function<void()>& step) {
  step();
}

}  // namespace halvex::tray::testing
