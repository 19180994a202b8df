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

namespace halvex::devlib::testing {

class FastClock : public platform::Clock {
 public:
  explicit FastClock(uint32_t speed = 100) : speed_(speed) {}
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

// A virtual PC with the fast clock; optionally reporting itself as Windows 9x.
class FastPc : public platform::Platform {
 public:
  explicit FastPc(platform::SystemVersion version = {true, 2, 10, 0}, uint32_t speed = 100,
                  std::shared_ptr<platform::CableEndpoint> cable = nullptr)
      : clock_(speed) {
    platform::VirtualPcConfig config;
    config.root = folder_.path();
    config.version = version;
    config.cable = std::move(cable);
    pc_ = std::make_unique<platform::VirtualPc>(config);
  }
  platform::VirtualPc& virtual_pc() { return *pc_; }
  platform::Files& files() override { return pc_->files(); }
  platform::Process& process() override { return pc_->process(); }
  platform::Clock& clock() override { return clock_; }
  platform::Drives& drives() override { return pc_->drives(); }
  platform::Ui& ui() override { return pc_->ui(); }
  platform::Registry& registry() override { return pc_->registry(); }
  platform::IniFiles& ini() override { return pc_->ini(); }
  platform::Instance& instance() override { return pc_->instance(); }
  platform::Input& input() override { return pc_->input(); }
  platform::Clipboard& clipboard() override { return pc_->clipboard(); }
  platform::Aspi& aspi() override { return pc_->aspi(); }
  platform::WindowMessages& window_messages() override { return pc_->window_messages(); }

 private:
  platform::testing::TempFolder folder_{"devlib"};
  std::unique_ptr<platform::VirtualPc> pc_;
  FastClock clock_;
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
