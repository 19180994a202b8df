// LinkChannel: the data path to one opened cable. The host queues packets as transfer units; the
// channel's worker (worker.h) writes them to the device and stores what the device holds for this
// side in the receive queue until the host takes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devlib/channel_transfer_unit.h"
#include "devlib/device_port.h"
#include "devlib/discovery_entry.h"
#include "devlib/include/8317TR.h"
#include "platform/clock.h"

namespace halvex::devlib {

// What a channel uses of its library instance.
struct ChannelServices {
  DevicePort* devices = nullptr;
  platform::Clock* clock = nullptr;
  std::function<void(uint16_t status, int device_id)> post_status;
  // The disc-image sector service (a single-command routine of the library).
  std::function<void(uint16_t count, uint32_t start)> serve_iso;
  // Start the worker thread at the end of a successful open (tests drive the worker by hand).
  bool start_worker = true;
  // Starts a thread running `body`; null: std::thread. Throws like std::thread when it cannot.
  std::function<std::thread(std::function<void()> body)> start_thread;
};

class LinkChannel {
 public:
  static constexpr int kBatchLimit = 50;
  static constexpr int kReceiveBacklogLimit = 150;

  LinkChannel(int device_id, ChannelServices services);
  // Waits for an ended worker; the owner has made sure the worker has ended (WaitForWorker).
  ~LinkChannel();
  LinkChannel(const LinkChannel&) = delete;
  LinkChannel& operator=(const LinkChannel&) = delete;

  int device_id() const { return device_id_; }

  // Opens the device of the entry and starts the worker; false when the channel must be destroyed.
  // Throws std::system_error when the worker thread cannot be started.
  bool Open(DeviceEntry entry);

  // Host side.
  int Enqueue(const uint8_t* packet);  // queue length after the append, or -3
  int QueuedCount() const { return transmit_count_.load(std::memory_order_acquire); }
  int ReceivedCount() const { return receive_count_.load(std::memory_order_acquire); }
  int Dequeue(uint8_t* packet);  // units still queued, or -1 when none
  void Clear();

  // Worker side: the unit in flight goes back to the head of the transmit queue, or is freed.
  void RequeueInFlight();
  void DropInFlight();
  // The write pass takes the head unit off the queue for the write (null when the queue is empty)
  // and hands it back afterwards: written, it becomes the unit in flight; not written, it is the
  // head again; cleared by the host meanwhile, it is freed.
  std::unique_ptr<TransferUnit> BeginTransit();
  void EndTransit(std::unique_ptr<TransferUnit> unit, bool written);

  // A zeroed unit for the worker to read into (null without memory), and the units a pass or the
  // host is done with.
  std::unique_ptr<TransferUnit> BlankUnit();
  void Recycle(std::unique_ptr<TransferUnit> unit);
  // Frees the kept units: an idle channel holds no memory for a flow that has stopped.
  void ReleaseSpares();

  void RequestStop();
  // The worker's idle wait: returns after `milliseconds`, or as soon as a unit has been queued since
  // the last such wait (or the channel is told to stop).
  void WaitForQueuedUnit(uint32_t milliseconds);
  bool running() const { return run_.load(std::memory_order_acquire); }
  // Polls for the worker's end every 200 ms for 2.2 s on the clock; true when it has ended or never ran.
  bool WaitForWorker();
  bool worker_ended() const { return worker_ended_.load(std::memory_order_acquire); }

 private:
  friend class ChannelWorker;

  bool OpenDevice(DeviceEntry entry);
  bool IsUsb2AtOpen();
  void Post(uint16_t code) {
    if (services_.post_status) services_.post_status(code, device_id_);
  }
  void ReleaseDevice() { device_.reset(); }
  void PublishTransmitCountLocked();
  std::unique_ptr<TransferUnit> TakeSpare();

  const int device_id_;
  ChannelServices services_;
  std::unique_ptr<DeviceHandle> device_;  // used by the opening thread, then by the worker only

  std::atomic<bool> run_{true};
  std::atomic<bool> worker_ended_{false};
  std::thread worker_;

  // A unit write can take seconds, so no lock is held across it: the head unit is in transit
  // (owned by the write pass, still counted as queued), and a clear meanwhile only marks it, so the
  // host's calls never wait for the device. Lock order: transmit, then in flight.
  mutable std::mutex transmit_lock_;
  std::deque<std::unique_ptr<TransferUnit>> transmit_queue_;
  bool in_transit_ = false;          // guarded by transmit_lock_
  bool in_transit_cleared_ = false;  // guarded by transmit_lock_
  std::atomic<int> transmit_count_{0};
  // Enqueue wakes an idle worker.
  std::mutex wake_lock_;
  std::condition_variable wake_;
  bool unit_queued_ = false;  // guarded by wake_lock_
  mutable std::mutex receive_lock_;
  std::deque<std::unique_ptr<TransferUnit>> receive_queue_;
  std::atomic<int> receive_count_{0};
  std::mutex in_flight_lock_;
  std::unique_ptr<TransferUnit> in_flight_;

  // Units done with, kept for the next ones while units flow: freed, their 64 KiB went back to the
  // system and came again page by page (a page fault per 4 KiB) for every unit that followed. The
  // host takes a read batch at once, so as many as a usual batch are kept. Lock order: after the
  // others.
  static constexpr size_t kSpareUnits = 64;
  std::mutex spare_lock_;
  std::vector<std::unique_ptr<TransferUnit>> spare_;

  uint32_t next_sequence_ = 0;  // guarded by transmit_lock_
  // Worker-only state.
  int64_t last_received_sequence_ = -1;
  uint16_t last_reported_code_ = 0xFFFF;
  bool link_up_ = false;
};

}  // namespace halvex::devlib
