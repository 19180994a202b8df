// Clock facet: every wait of the programs goes through Sleep, so a virtual PC may scale time.
#pragma once

#include <cstdint>

namespace halvex::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void Sleep(uint32_t milliseconds) = 0;
  // Milliseconds since an arbitrary start (GetTickCount64).
  virtual uint64_t NowMs() = 0;
};

}  // namespace halvex::platform
