// The program-wide state every feature reads and some write: the tray icon index (which several
// features treat as the program's mode of the moment), the persisted `Mode`, and `PipControl`
// (keystrokes go to the peer through the viewer). Kept by Main; the icon itself changes on the UI
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace halvex::tray {

namespace tray_icon {
inline constexpr int kNoCable = 0;
inline constexpr int kCableReady = 1;
inline constexpr int kPip = 2;
inline constexpr int kFileTransfer = 3;
inline constexpr int kKmSharing = 4;
inline constexpr int kBusy = 6;
}  // namespace tray_icon

// Values of `Mode`: what the next link-up restores.
namespace program_mode {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kPip = 1;
inline constexpr int32_t kKmSwitch = 2;
}  // namespace program_mode

class ProgramState {
 public:
  // `show_icon` puts an index on the tray icon; it is called on any thread and hands the change to the
  // UI thread itself.
  explicit ProgramState(std::function<void(int)> show_icon) : show_icon_(std::move(show_icon)) {}

  int TrayIndex() const { return tray_index_.load(); }
  void SetTrayIndex(int index) {
    tray_index_.store(index);
    show_icon_(index);
  }

  std::atomic<int32_t> Mode{program_mode::kNone};

  // The pointer is over the viewer's image (or a button held there): the keystrokes go to the peer.
  // Any thread.
  bool PipControl() const { return pip_control_.load(); }
  void SetPipControl(bool on) {
    if (pip_control_.exchange(on) && !on && on_pip_control_ended_) on_pip_control_ended_();
  }
  // Called (on the thread of the change) each time PipControl goes off. Set before the state is shared;
  // cleared (null) before its owner goes.
  void SetOnPipControlEnded(std::function<void()> handler) { on_pip_control_ended_ = std::move(handler); }

 private:
  std::function<void(int)> show_icon_;
  std::atomic<int> tray_index_{tray_icon::kNoCable};
  std::atomic<bool> pip_control_{false};
  std::function<void()> on_pip_control_ended_;
};

}  // namespace halvex::tray
