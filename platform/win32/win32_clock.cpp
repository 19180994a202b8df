// Clock facet on Windows.
#include "platform/win32/win32_clock.h"

#include <windows.h>

namespace halvex::platform {

void Win32Clock::Sleep(uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

// Windows 10 1803 and later: a timer that is not bound to the 15.6 ms tick. Older systems (and Wine)
// refuse the flag; their Sleep is what there is.
void Win32Clock::SleepPrecise(uint32_t milliseconds) {
  constexpr DWORD kHighResolution = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
  if (timer == nullptr) {
    ::Sleep(milliseconds);
    return;
  }
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000;  // relative, in 100 ns units
  if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
    WaitForSingleObject(timer, INFINITE);
  else
    ::Sleep(milliseconds);
  CloseHandle(timer);
}

uint64_t Win32Clock::NowMs() {
  return GetTickCount64();
}

}  // namespace halvex::platform
