// Clock facet on Windows.
#include "platform/win32/win32_clock.h"

#include <windows.h>

namespace halvex::platform {

void Win32Clock::Sleep(uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

uint64_t Win32Clock::NowMs() {
  return GetTickCount64();
}

}  // namespace halvex::platform
