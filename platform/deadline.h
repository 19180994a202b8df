// A time limit measured on the clock, for waits that look at something again and again. A count of
// sleeps is no limit: on Windows 10 and later a 1 ms Sleep lasts a 15.6 ms timer tick, so 3000 of them
// take 47 s, not 3.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace halvex::platform {

class Deadline {
 public:
  Deadline(Clock& clock, uint32_t limit_ms) : clock_(clock), end_ms_(clock.NowMs() + limit_ms) {}
  bool Passed() const { return clock_.NowMs() >= end_ms_; }
  uint32_t RemainingMs() const {
    const uint64_t now = clock_.NowMs();
    return now >= end_ms_ ? 0 : static_cast<uint32_t>(end_ms_ - now);
  }

 private:
  Clock& clock_;
  const uint64_t end_ms_;
};

}  // namespace halvex::platform
