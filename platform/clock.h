// Clock facet: every wait of the programs goes through Sleep, so a virtual PC may scale time.
#pragma once

#include <cstdint>

namespace halvex::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Sleep rounds up to the system timer's tick (15.6 ms on Windows 10 and later).
  virtual void Sleep(uint32_t milliseconds) = 0;
  // A short wait that lasts what was asked, not a timer tick: for the few loops that must react within
  // milliseconds while data flows. Costs a timer object per call on Windows; not for idle waits.
  virtual void SleepPrecise(uint32_t milliseconds) { Sleep(milliseconds); }
  // Milliseconds since an arbitrary start (GetTickCount64).
  virtual uint64_t NowMs() = 0;
};

}  // namespace halvex::platform
