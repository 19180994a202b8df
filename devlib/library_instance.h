// LibraryInstance: everything the device library holds for one process — the locks, both device
// lists, the device ids, the channel registry, the drive watcher and the host's registration — and
// the ten calls of the exported interface. The exports bind one instance to the process; tests run
// several side by side, one per virtual PC.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "devlib/channel_registry.h"
#include "devlib/device_port.h"
#include "devlib/discovery.h"
#include "devlib/win9x.h"
#include "devlib/win9x_aspi.h"
#include "platform/platform.h"

namespace halvex::devlib {

// Posts a message to a host window (PostMessage); the window is never 0 here.
using PostMessageFn =
    std::function<void(uintptr_t window, uint32_t message, uintptr_t wparam, intptr_t lparam)>;

struct LibraryOptions {
  // The watcher's poll period.
  uint32_t watcher_poll_ms = 1000;
  // Start the watcher thread at construction. Off: the caller runs RunWatcher on a thread of its
  // own (and says so with set_watcher_running), or a test calls the watcher's steps directly.
  bool start_watcher = true;
  // Off: opened channels get no worker thread (tests drive ChannelWorker by hand).
  bool start_channel_workers = true;
  // Starts a channel's worker thread; null: std::thread.
  std::function<std::thread(std::function<void()> body)> start_channel_thread;
};

class LibraryInstance {
 public:
  // Library initialisation (process attach).
  // `aspi` is the Windows 9x transport that `devices` also uses; without one the instance makes its
  // own on the PC's aspi facet.
  LibraryInstance(platform::Platform& pc, DevicePort& devices, PostMessageFn post,
                  LibraryOptions options = {}, Win9xAspi* aspi = nullptr);
  // Library shut-down (process detach): stops the watcher, then closes every channel.
  ~LibraryInstance();
  LibraryInstance(const LibraryInstance&) = delete;
  LibraryInstance& operator=(const LibraryInstance&) = delete;

  // The exported interface. Nothing is thrown out of these: a failure below them (no memory, no
  // thread) gives the call's error answer and leaves nothing reserved.
  void RegistryDeviceNotify(uintptr_t window, uint32_t arrival, uint32_t removal, uint32_t status) noexcept;
  int ReadDeviceInfo(char* buffer, int size) noexcept;
  int Open8317(int device_id) noexcept;
  int Close8317(int device_id) noexcept;
  int SendData(int device_id, const uint8_t* packet) noexcept;
  int ReadData(int device_id, uint8_t* packet) noexcept;
  void FreeTxRxQueue(int device_id) noexcept;
  static int ReadPacketSize() noexcept { return static_cast<int>(kPacketSize); }
  int SetPacketSize(int value) noexcept;
  int SetApTimeOut(int milliseconds) noexcept;

  // The drive watcher. RunWatcher is the thread's body; WatcherStart and WatcherPoll are its steps.
  void RunWatcher();
  void WatcherStart();
  void WatcherPoll();
  // The watcher's scan of the active list; none when the list changed under it (see the .cpp).
  std::optional<ScanCounts> WatcherScan(bool initial);
  void StopWatcher() { watcher_run_.store(false, std::memory_order_release); }
  void set_watcher_running(bool running) { watcher_exists_.store(running, std::memory_order_release); }

  bool win9x() const { return win9x_; }
  ChannelRegistry& channels() { return *registry_; }
  DeviceList& active_list() { return *active_list_; }
  DriveLetterList& drive_letter_list() { return drive_list_; }
  Win9xAspi& aspi() { return *aspi_; }
  std::mutex& device_list_lock() { return device_list_lock_; }

  // The disc-image sector service: a single-command routine on the listed drive.
  int ServeIsoRange(uint16_t count, uint32_t start);
  // Posts a status message (wParam = code, lParam = device id) to the registered window.
  void PostStatus(uint16_t code, int device_id);

 private:
  // Sends one command on a fresh device object of the drive-letter list's last entry: 1 when the
  // drive opened and the command returned 0.
  int RunSingleCommand(const std::function<uint16_t(DeviceHandle&)>& command);
  int DeviceInfo(char* buffer, int size);
  int OpenChannel(int device_id);
  void Post(uint32_t message, uintptr_t wparam, intptr_t lparam);
  void PostArrival() { Post(arrival_message_.load(), KLYDLL_NOTIFY_ARRIVAL, 0); }
  bool WindowRegistered() const { return window_.load(std::memory_order_acquire) != 0; }
  size_t ListedCount();
  ChannelServices MakeChannelServices();
  // The watcher drops the devices that channels reported lost.
  void ForgetLostDevices();

  platform::Platform& pc_;
  DevicePort& devices_;
  PostMessageFn post_;
  const LibraryOptions options_;
  bool win9x_ = false;

  std::mutex send_lock_;
  std::mutex read_lock_;
  std::mutex device_list_lock_;
  DeviceIdSource ids_;
  std::unique_ptr<Win9xAspi> own_aspi_;
  Win9xAspi* aspi_;
  DriveLetterList drive_list_;
  Win9xList win9x_list_;
  DeviceList* active_list_ = nullptr;

  std::atomic<uintptr_t> window_{0};
  std::atomic<uint32_t> arrival_message_{2000};
  std::atomic<uint32_t> removal_message_{2000};
  std::atomic<uint32_t> status_message_{0};
  std::atomic<bool> pending_arrival_{false};

  std::atomic<bool> watcher_run_{false};
  std::atomic<bool> watcher_exists_{false};
  // A channel that finds its device gone reports it here. The drive letters may be back before the
  // watcher's three polls have seen them go (a quick replug), so the mask alone would never show
  // the watcher that the cable was ever away.
  std::mutex lost_lock_;
  std::vector<int> lost_devices_;  // guarded by lost_lock_
  uint32_t remembered_mask_ = 0;   // watcher thread only
  int change_streak_ = 0;          // watcher thread only
  std::thread watcher_;

  // Destroyed first: its channels use everything above.
  std::unique_ptr<ChannelRegistry> registry_;
};

}  // namespace halvex::devlib
