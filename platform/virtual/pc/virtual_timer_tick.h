// The system timer's tick on a virtual PC. On Windows 10 2004 and later a Sleep of 1 to 15 ms lasts a
// whole tick of 15.6 ms, and timeBeginPeriod no longer shortens it for a process without a visible
// window; window timers fire on the same ticks. A high-resolution waitable timer (SleepPrecise) is not
// bound to the tick. The virtual PC keeps the same granularity, so tests and benches see what a user's
// PC does. A tick of 0 models a system whose Sleep lasts what was asked (Wine).
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/clock.h"

namespace halvex::platform {

class TimerTick {
 public:
  static constexpr double kWindows10Ms = 15.6;

  explicit TimerTick(double tick_ms = kWindows10Ms)
      : tick_us_(static_cast<uint64_t>(std::llround(tick_ms * 1000))) {}
  // Whole ticks that cover `milliseconds`, in whole milliseconds (rounded up); 0 stays 0.
  uint32_t RoundUpMs(uint32_t milliseconds) const {
    if (tick_us_ == 0 || milliseconds == 0) return milliseconds;
    const uint64_t ticks = (uint64_t{milliseconds} * 1000 + tick_us_ - 1) / tick_us_;
    return static_cast<uint32_t>((ticks * tick_us_ + 999) / 1000);
  }

 private:
  uint64_t tick_us_;
};

// A clock whose Sleep lasts whole ticks of `tick`; its precise waits and its time are the base clock's.
class TickRoundingClock : public Clock {
 public:
  TickRoundingClock(std::shared_ptr<Clock> base, TimerTick tick) : base_(std::move(base)), tick_(tick) {}
  void Sleep(uint32_t milliseconds) override { base_->Sleep(tick_.RoundUpMs(milliseconds)); }
  void SleepPrecise(uint32_t milliseconds) override { base_->SleepPrecise(milliseconds); }
  uint64_t NowMs() override { return base_->NowMs(); }

 private:
  std::shared_ptr<Clock> base_;
  TimerTick tick_;
};

}  // namespace halvex::platform
