// A clock for pass-by-pass tests: sleeps return at once and are recorded.
#pragma once

#include <atomic>

#include "platform/clock.h"

namespace halvex::tray::testing {

class InstantClock : public platform::Clock {
 public:
  void Sleep(uint32_t milliseconds) override { slept_ms += milliseconds; }
  uint64_t NowMs() override { return slept_ms.load(); }
  std::atomic<uint64_t> slept_ms{0};
};

// Runs UI-thread steps in place (the test thread is the UI thread).
inline void RunInPlace(const std::function<void()>& step) {
  step();
}

}  // namespace halvex::tray::testing
