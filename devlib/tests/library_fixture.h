// Test surroundings for library instances: a virtual PC whose clock runs fast (time passes `speed`
// times faster than real time, so the library's fixed sleeps shrink and threads turn quickly) and a
// recorder of the posted window messages.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devlib/library_instance.h"
#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_clocks.h"

namespace halvex::devlib::testing {

// Real time, a hundred times faster by default.
class FastClock : public platform::ScaledClock {
 public:
  explicit FastClock(uint32_t speed = 100) : ScaledClock(speed) {}
};

// Its folder, made before the virtual PC that lives in it.
struct FastPcFolder {
  platform::testing::TempFolder folder_{"devlib"};
};

// A virtual PC with the fast clock; optionally reporting itself as Windows 9x.
class FastPc : private FastPcFolder, public platform::VirtualPc {
 public:
  // `adjust` changes the PC's configuration further (rights, drives, errors).
  explicit FastPc(platform::SystemVersion version = {true, platform::kWindowsNt, 10, 0}, uint32_t speed = 100,
                  std::shared_ptr<platform::CableEndpoint> cable = nullptr,
                  const std::function<void(platform::VirtualPcConfig&)>& adjust = {})
      : VirtualPc([&] {
          platform::VirtualPcConfig config;
          config.root = folder_.path();
          config.version = version;
          config.cable = std::move(cable);
          config.clock = std::make_shared<FastClock>(speed);
          if (adjust) adjust(config);
          return config;
        }()) {}
  platform::VirtualPc& virtual_pc() { return *this; }
};

struct Posted {
  uintptr_t window;
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
  bool operator==(const Posted&) const = default;
};

// Every message the library posts, in order.
class PostRecorder {
 public:
  PostMessageFn Poster() {
    return [this](uintptr_t window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
      std::lock_guard lock(mutex_);
      posted_.push_back({window, message, wparam, lparam});
      changed_.notify_all();
    };
  }
  std::vector<Posted> All() {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  // The wParams of the messages numbered `message`.
  std::vector<uintptr_t> WParams(uint32_t message) {
    std::lock_guard lock(mutex_);
    std::vector<uintptr_t> out;
    for (const Posted& p : posted_)
      if (p.message == message) out.push_back(p.wparam);
    return out;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    posted_.clear();
  }
  // Waits (real time) until a message with this number and wParam was posted.
  bool WaitFor(uint32_t message, uintptr_t wparam,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const Posted& p : posted_)
        if (p.message == message && p.wparam == wparam) return true;
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Posted> posted_;
};

inline constexpr uintptr_t kHostWindow = 0x4242;
inline constexpr uint32_t kArrival = 1030, kRemoval = 1031, kStatus = 1029;

}  // namespace halvex::devlib::testing
