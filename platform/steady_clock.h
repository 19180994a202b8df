// Real time from the standard library's steady clock: the virtual PC's clock when none is set, and
// the simulated cable's.
#pragma once

#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace halvex::platform {

class SteadyClock : public Clock {
 public:
  void Sleep(uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  uint64_t NowMs() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
};

}  // namespace halvex::platform
