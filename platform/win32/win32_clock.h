// Clock facet on Windows: Sleep, a high-resolution short wait and the tick count.
#pragma once

#include "platform/clock.h"

namespace halvex::platform {

class Win32Clock : public Clock {
 public:
  void Sleep(uint32_t milliseconds) override;
  void SleepPrecise(uint32_t milliseconds) override;
  uint64_t NowMs() override;
};

}  // namespace halvex::platform
