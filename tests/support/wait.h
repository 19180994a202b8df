// The one way a test waits for a condition: the programs under test run on their own threads (or as
// other processes), so a test asks again until the answer comes or its time is over.
#pragma once

#include <chrono>
#include <thread>

namespace halvex::test_support {

// Between two questions through a control socket: each one is a connection the program answers on
// its UI thread, so they are asked less often than a flag in memory.
inline constexpr int kControlPollMs = 50;

// Asks `condition` every `poll_ms` for up to `timeout_ms` (real time); its last answer.
template <typename Condition>
bool Eventually(Condition&& condition, int timeout_ms = 5000, int poll_ms = 1) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
  return condition();
}

// Milliseconds left until `end`, never below `floor_ms`: a wait that follows another keeps a little time.
inline int MsLeft(std::chrono::steady_clock::time_point end, int floor_ms) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
  return static_cast<int>(left > floor_ms ? left : floor_ms);
}

}  // namespace halvex::test_support
