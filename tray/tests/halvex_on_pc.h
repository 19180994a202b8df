// One Halvex program running on a virtual PC, on a thread of its own (its UI thread), with a library
// given by the test. The program's state is watched through the virtual PC's control side, and
// reached through the main form's probe.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "platform/virtual/pc/virtual_pc.h"
#include "tests/support/wait.h"
#include "tray/Main.h"
#include "tray/Main_program.h"
#include "tray/tests/main_form_probe.h"

namespace halvex::tray::testing {

using test_support::Eventually;

class HalvexOnPc {
 public:
  HalvexOnPc(platform::VirtualPc& pc, LinkLibrary& library) : pc_(pc) {
    std::promise<void> created;
    auto created_future = created.get_future();
    thread_ = std::thread([this, &library, &created] {
      bool signalled = false;
      exit_code_ = RunHalvex(
          pc_, library,
          [&](TKVMForm& form) {
            probe_storage_ = std::make_unique<TKVMFormProbe>(form);
            form_ = probe_storage_.get();
            signalled = true;
            created.set_value();
          },
          [&](TKVMForm&) {
            // What the test may still ask once the program has gone, kept before its tray goes.
            if (auto tray = pc_.ui().Tray()) last_tray_index_.store(tray->image_index);
            form_ = nullptr;
          });
      form_ = nullptr;
      ended_.store(true);
      if (!signalled) created.set_value();
    });
    created_future.wait();
    // Until the program's loop runs, the test's thread (the PC's home thread) would count as the UI
    // thread and Idle() would run the program's steps there, a modal viewer included.
    Eventually([this] { return pc_.ui().LoopRunning() || ended_.load(); });
  }
  ~HalvexOnPc() {
    if (!ended_.load()) pc_.ui().CloseForm("KVMForm");
    if (thread_.joinable()) thread_.join();
  }

  // Null when the program ended at once (another instance runs), and once it has ended.
  TKVMFormProbe* form() { return form_; }
  platform::VirtualUi& ui() { return pc_.ui(); }
  bool Ended() const { return ended_.load(); }
  int ExitCode() const { return exit_code_; }
  // Waits until the program has handled everything posted so far.
  void Idle() { pc_.ui().WaitIdle(5000); }
  // Posts a window message to the main form as the library or the system would.
  void Post(uint32_t message, uintptr_t wparam, intptr_t lparam = 0) {
    pc_.ui().PostWindowMessage(pc_.ui().FindForm("KVMForm")->handle, message, wparam, lparam);
    Idle();
  }
  // Runs `step` on the program's UI thread and waits.
  void OnUi(const std::function<void()>& step) { pc_.ui().Synchronize(step); }
  // The tray icon's index; once the program has ended, the last one it showed.
  int TrayIndex() {
    std::optional<platform::TraySnapshot> tray = pc_.ui().Tray();
    return tray ? tray->image_index : last_tray_index_.load();
  }
  // A menu item; empty once the program has ended.
  platform::MenuItemSnapshot Item(const std::string& name) {
    std::optional<platform::TraySnapshot> tray = pc_.ui().Tray();
    if (!tray) return {};
    for (const auto& item : tray->menu) {
      if (item.name == name) return item;
    }
    return {};
  }
  bool Joined() {
    if (ended_.load() && thread_.joinable()) thread_.join();
    return ended_.load();
  }

 private:
  platform::VirtualPc& pc_;
  std::thread thread_;
  std::unique_ptr<TKVMFormProbe> probe_storage_;  // kept until the end: a test may still hold it
  std::atomic<TKVMFormProbe*> form_{nullptr};
  std::atomic<bool> ended_{false};
  std::atomic<int> last_tray_index_{-1};
  int exit_code_ = 0;
};

}  // namespace halvex::tray::testing
