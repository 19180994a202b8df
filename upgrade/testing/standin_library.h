// A stand-in for the upgrade library Halvex_UG.dll, for tests and the demo only; never installed.
// It keeps the contract the tool relies on: it posts the arrival message when the PC has a cable and
// the removal message when it goes (only while a window is registered), answers KlyDll_ReadDeviceInfo
// with one device entry, and during KlyDll_UpdateNorA posts 102, progress up to 6553700, 200, 201,
// progress, 200, handling the caller's messages as it goes, then returns; a cable that goes meanwhile
// ends it at the next step (the removal posted, kUpdateCut returned). Every call is logged with its
// arguments and the image it read, so a test can check what the tool passed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace halvex::upgrade::testing {

// What the stand-in needs from the system it was loaded into.
struct StandInHost {
  // The cable's drive letters ("E", "EF") when the PC has a cable now, else nothing.
  std::function<std::optional<std::string>()> find_cable;
  std::function<void(uintptr_t window, uint32_t message, uintptr_t wparam, intptr_t lparam)> post;
  // Handles the window messages waiting for the calling (UI) thread.
  std::function<void()> pump;
  std::function<void(const std::string& line)> log;
  // The bytes of the file at `path` (as the library's caller names it), or nothing when it cannot be read.
  std::function<std::optional<std::string>(const std::string& path)> read_file;
};

// Called after each progress step of an update, on the caller's thread, once the step's message has
// been handled: tests act from inside the update's message pump. `window` is the registered one.
using UpdateStepHook = std::function<void(int step, uintptr_t window)>;

// Results of KlyDll_UpdateNorA.
inline constexpr int kUpdateDone = 0;
inline constexpr int kUpdateNoSuchDevice = 2;
inline constexpr int kUpdateBadArguments = 3;
inline constexpr int kUpdateCut = 4;  // the cable went during the update
inline constexpr int kUpdateNoImage = 5;

class StandInUpgradeLibrary {
 public:
  explicit StandInUpgradeLibrary(StandInHost host, uint32_t poll_ms = 250);
  ~StandInUpgradeLibrary();
  StandInUpgradeLibrary(const StandInUpgradeLibrary&) = delete;
  StandInUpgradeLibrary& operator=(const StandInUpgradeLibrary&) = delete;

  void RegistryDeviceNotify(uintptr_t window, uint32_t arrival, uint32_t removal, uint32_t progress);
  int ReadDeviceInfo(char* buffer, int size);
  int UpdateNorA(int device_id, const char* image_path, const char* parameters, int size);
  // Looked up by the tool, never called by it; answers like UpdateNorA without running an update.
  int UpdateNorW(int device_id, const wchar_t* image_path, const char* parameters, int size);
  void SetUpdateStepHook(UpdateStepHook hook);

 private:
  struct Registration {
    uintptr_t window = 0;
    uint32_t arrival = 0, removal = 0, progress = 0;
  };
  void Watch();
  // With mutex_ held: notes a cable that came or went and posts what that means.
  void Update(const std::optional<std::string>& cable);
  void Post(uint32_t Registration::*message, uintptr_t wparam);

  const StandInHost host_;
  const uint32_t poll_ms_;
  std::mutex mutex_;
  std::condition_variable stop_changed_;
  bool stopping_ = false;
  Registration registration_;
  std::optional<std::string> cable_;  // letters of the cable present now
  int device_id_ = 0;                 // of the cable present now; each arrival takes the next
  int next_device_id_ = 1;
  UpdateStepHook step_hook_;  // set and called on the caller's thread
  std::thread watcher_;
};

}  // namespace halvex::upgrade::testing
