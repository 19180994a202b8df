// The program-wide state every feature reads and some write: the tray icon index (which several
// features treat as the program's mode of the moment) and the persisted `Mode`. Kept by Main; the
// icon itself changes on the UI thread.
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

 private:
  std::function<void(int)> show_icon_;
  std::atomic<int> tray_index_{tray_icon::kNoCable};
};

}  // namespace halvex::tray
