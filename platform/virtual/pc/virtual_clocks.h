// Clocks for a virtual PC's clock slot (VirtualPcConfig::clock) and for tests that drive a part alone.
//   SteppingClock  a wait returns at once and moves time on by its length (tests, fuzzers);
//   ScaledClock    real time, run faster by a factor (tests whose threads must still take turns).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/virtual/pc/first_values_log.h"

namespace halvex::platform {

class SteppingClock : public Clock {
 public:
  explicit SteppingClock(uint64_t start_ms = 0) : now_(start_ms) {}
  void Sleep(uint32_t milliseconds) override {
    now_ += milliseconds;
    slept_ += milliseconds;
    waits_.Note(milliseconds);
    // Whatever the caller waits for is another thread's: let it run.
    std::this_thread::yield();
  }
  uint64_t NowMs() override { return now_.load(); }
  // Moves time on without a wait (a test's "later").
  void Advance(uint64_t milliseconds) { now_ += milliseconds; }
  // The sum of every wait so far.
  uint64_t Slept() const { return slept_.load(); }
  // Each wait's length in order (the first 4096).
  std::vector<uint32_t> Waits() const { return waits_.Values(); }
  void ClearWaits() { waits_.Clear(); }

 private:
  std::atomic<uint64_t> now_;
  std::atomic<uint64_t> slept_{0};
  FirstValuesLog<uint32_t> waits_;
};

class ScaledClock : public Clock {
 public:
  explicit ScaledClock(uint32_t speed) : speed_(speed) {}
  void Sleep(uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::microseconds(uint64_t{milliseconds} * 1000 / speed_));
  }
  uint64_t NowMs() override {
    auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_);
    return static_cast<uint64_t>(us.count()) * speed_ / 1000;
  }

 private:
  const uint32_t speed_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace halvex::platform
