/*
 * Carries packets between the host's calls and a worker thread through two locked queues. An
 * outgoing packet is numbered by Enqueue, taken out by BeginTransit for the write and settled by
 * EndTransit, normally into the in-flight slot; from there it is requeued for a resend or dropped.
 * Incoming units wait in the receive queue until Dequeue copies them out. Buffers that are done
 * with pass through a small spare list to later units, and the queue lengths are mirrored in
 * atomics so that reading them takes no lock.
 */
#include "devlib/channel.h"

#include <cstring>
#include <utility>

#include "devlib/device_removal_guard.h"
#include "devlib/worker.h"
#include "platform/deadline.h"
#include "platform/thread_name.h"
#include "wire/byte_order.h"

namespace halvex::devlib {
namespace {

constexpr uint16_t kWantedPacketSize = 127;
constexpr uint8_t kUsb2SpeedByte = 0x20;

// Units of the user-mode channel are addressed by their first letters: close the gaps in the slots.
void MoveLettersForward(DeviceEntry& entry) {
  auto& l = entry.letters;
  // The second slot is filled first, so the shift below has a letter to move up: {0, 0, E, F}
  // becomes {0, E, F, 0} here and {E, F, 0, 0} after the next step.
  if (l[1] == 0) {
    l[1] = l[2];
    l[2] = l[3];
    l[3] = 0;
  }
  if (l[0] == 0) {
    l[0] = l[1];
    l[1] = l[2];
    l[2] = l[3];
    l[3] = 0;
  }
}

}  // namespace

LinkChannel::LinkChannel(int device_id, ChannelServices services)
    : device_id_(device_id), services_(std::move(services)) {}

LinkChannel::~LinkChannel() {
  RequestStop();
  // A std::thread destroyed while still joinable terminates the process, so the join cannot be
  // left out.
  if (worker_.joinable()) worker_.join();
}

bool LinkChannel::Open(DeviceEntry entry) {
  if (device_) return false;
  if (!OpenDevice(std::move(entry))) {
    device_.reset();
    return false;
  }
  if (services_.start_worker) {
    std::function<void()> body = [this] {
      platform::NameThisThread("ChannelWorker");
      ChannelWorker(*this).Run();
    };
    // The thread starts last, when the device is fully set up, because from here on the worker
    // uses it without a lock.
    worker_ = services_.start_thread ? services_.start_thread(std::move(body)) : std::thread(std::move(body));
  }
  return true;
}

bool LinkChannel::OpenDevice(DeviceEntry entry) {
  std::unique_ptr<DeviceHandle> device = services_.devices->Make(DeviceLayer::kDeviceObject);
  if (!device) return false;
  // The channel holds its drives for as long as it is open: it must let them go when the user asks
  // Windows to remove the cable.
  device_ = std::make_unique<RemovalGuardedDevice>(*services_.devices, std::move(device));
  if (!device_->PassThrough()) MoveLettersForward(entry);
  device_->SetTarget(entry.letters[0], entry.letters[1], entry.addresses[0], entry.addresses[1]);
  if (!device_->Open() || !device_->IsLinkChip()) return false;
  Post(KLYDLL_STATUS_OPENING);

  std::array<uint8_t, 8> reply{};
  if (device_->PollStatus(5, 0, &reply) != 0) return false;
  uint16_t packet_size = wire::LoadBe16(reply.data());
  // The size is sent only when the device reports another one; a failed set fails the whole open.
  if (packet_size != kWantedPacketSize && device_->SetParameter(5, kWantedPacketSize) != 0) return false;

  Post(IsUsb2AtOpen() ? KLYDLL_STATUS_OPENED_USB2 : KLYDLL_STATUS_OPENED_USB1);
  return true;
}

bool LinkChannel::IsUsb2AtOpen() {
  if (device_->Generation() == 0) {
    std::array<uint8_t, 8> reply{};
    return device_->PollStatus(2, 0, &reply) == 0 && reply[0] == kUsb2SpeedByte;
  }
  std::array<uint8_t, 64> block{};
  if (device_->ReadStatusBlock(block) != 0) return false;
  // Byte 13 selects which byte holds the speed: 21 when it is zero, otherwise 22. A failed read
  // above counts as not USB 2.
  return (block[13] == 0 ? block[21] : block[22]) == kUsb2SpeedByte;
}

void LinkChannel::PublishTransmitCountLocked() {
  // With three units queued, BeginTransit leaves two in the deque, yet the count stays 3 until the
  // write ends. That is why BeginTransit need not publish.
  const bool counted_in_transit = in_transit_ && !in_transit_cleared_;
  transmit_count_.store(static_cast<int>(transmit_queue_.size()) + (counted_in_transit ? 1 : 0),
                        std::memory_order_release);
}

int LinkChannel::Enqueue(const uint8_t* packet) {
  int queued = 0;
  {
    std::unique_ptr<TransferUnit> unit = TakeSpare();
    std::lock_guard lock(transmit_lock_);
    if (unit) {
      // The number is read under the transmit lock and advanced only after the append, so queue
      // order matches sequence order and a failed allocation leaves no gap.
      unit->Hold(next_sequence_, packet);
    } else {
      unit = TransferUnit::Wrap(next_sequence_, packet);
    }
    if (!unit) return KLYDLL_NO_MEMORY;
    transmit_queue_.push_back(std::move(unit));
    ++next_sequence_;
    PublishTransmitCountLocked();
    queued = transmit_count_.load(std::memory_order_relaxed);
  }
  {
    std::lock_guard lock(wake_lock_);
    // The flag outlasts the notification: a unit queued while the worker is busy makes its next
    // wait return at once.
    unit_queued_ = true;
  }
  wake_.notify_one();
  return queued;
}

std::unique_ptr<TransferUnit> LinkChannel::TakeSpare() {
  std::lock_guard lock(spare_lock_);
  if (spare_.empty()) return nullptr;
  std::unique_ptr<TransferUnit> unit = std::move(spare_.back());
  spare_.pop_back();
  return unit;
}

std::unique_ptr<TransferUnit> LinkChannel::BlankUnit() {
  std::unique_ptr<TransferUnit> unit = TakeSpare();
  if (!unit) return TransferUnit::Allocate();
  // A spare still holds its last packet, whose header and trailer would pass IsIntact if a read
  // left the block untouched.
  unit->Zero();
  return unit;
}

void LinkChannel::Recycle(std::unique_ptr<TransferUnit> unit) {
  if (!unit) return;
  std::lock_guard lock(spare_lock_);
  if (spare_.size() < kSpareUnits) spare_.push_back(std::move(unit));
}

void LinkChannel::ReleaseSpares() {
  // Declared before the lock, so it is destroyed after it: the memory is freed with the lock
  // already released.
  std::vector<std::unique_ptr<TransferUnit>> doomed;
  std::lock_guard lock(spare_lock_);
  doomed.swap(spare_);
}

void LinkChannel::RequestStop() {
  {
    std::lock_guard lock(wake_lock_);
    // Although run_ is atomic, it changes under the wake lock; otherwise the stop could fall
    // between the waiter's check and its sleep, and the wake-up would be lost.
    run_.store(false, std::memory_order_release);
  }
  wake_.notify_one();
}

void LinkChannel::WaitForQueuedUnit(uint32_t milliseconds) {
  std::unique_lock lock(wake_lock_);
  wake_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                 [this] { return unit_queued_ || !running(); });
  unit_queued_ = false;
}

std::unique_ptr<TransferUnit> LinkChannel::BeginTransit() {
  std::lock_guard lock(transmit_lock_);
  if (transmit_queue_.empty()) return nullptr;
  std::unique_ptr<TransferUnit> unit = std::move(transmit_queue_.front());
  transmit_queue_.pop_front();
  in_transit_ = true;
  in_transit_cleared_ = false;
  return unit;
}

void LinkChannel::EndTransit(std::unique_ptr<TransferUnit> unit, bool written) {
  std::unique_ptr<TransferUnit> done;
  {
    std::lock_guard lock(transmit_lock_);
    const bool cleared = in_transit_cleared_;
    in_transit_ = in_transit_cleared_ = false;
    if (cleared) {
      done = std::move(unit);
    } else if (written) {
      std::lock_guard in_flight(in_flight_lock_);
      // The newly written unit displaces the one in the slot, which is recycled once both locks
      // are released.
      done = std::exchange(in_flight_, std::move(unit));
    } else {
      // Back at the head, it keeps its place before units with higher numbers.
      transmit_queue_.push_front(std::move(unit));
    }
    PublishTransmitCountLocked();
  }
  Recycle(std::move(done));
}

int LinkChannel::Dequeue(uint8_t* packet) {
  std::unique_ptr<TransferUnit> unit;
  int remaining = 0;
  {
    std::lock_guard lock(receive_lock_);
    if (receive_queue_.empty()) return KLYDLL_NOTHING_THERE;
    unit = std::move(receive_queue_.front());
    receive_queue_.pop_front();
    remaining = static_cast<int>(receive_queue_.size());
    receive_count_.store(remaining, std::memory_order_release);
  }
  // The unit has left the queue and belongs to this call, so the large copy runs without holding
  // up the worker.
  std::memcpy(packet, unit->payload().data(), kPacketSize);
  Recycle(std::move(unit));
  return remaining;
}

void LinkChannel::Clear() {
  std::deque<std::unique_ptr<TransferUnit>> doomed_tx, doomed_rx;
  std::unique_ptr<TransferUnit> doomed_in_flight;
  {
    // The transmit side and the slot in one step, so a resend cannot slip a unit in between.
    std::lock_guard lock(transmit_lock_);
    // The sequence counter is not reset, so packets queued after a clear continue the numbering.
    doomed_tx.swap(transmit_queue_);
    if (in_transit_) in_transit_cleared_ = true;  // the write pass frees it when the write ends
    PublishTransmitCountLocked();
    std::lock_guard in_flight(in_flight_lock_);
    doomed_in_flight.swap(in_flight_);
  }
  {
    std::lock_guard lock(receive_lock_);
    doomed_rx.swap(receive_queue_);
    receive_count_.store(0, std::memory_order_release);
  }
}

void LinkChannel::RequeueInFlight() {
  std::lock_guard lock(transmit_lock_);
  std::lock_guard in_flight(in_flight_lock_);
  if (!in_flight_) return;
  // With unit 7 in flight and 8 and 9 queued, the order becomes 7, 8, 9 and the count rises by
  // one.
  transmit_queue_.push_front(std::move(in_flight_));
  PublishTransmitCountLocked();
}

void LinkChannel::DropInFlight() {
  std::unique_ptr<TransferUnit> unit;
  {
    std::lock_guard lock(in_flight_lock_);
    unit.swap(in_flight_);
  }
  Recycle(std::move(unit));
}

namespace {
// Eleven looks 200 ms apart.
constexpr uint32_t kWorkerEndWaitMs = 2200;
}  // namespace

bool LinkChannel::WaitForWorker() {
  if (!worker_.joinable()) return true;
  const platform::Deadline deadline(*services_.clock, kWorkerEndWaitMs);
  while (!deadline.Passed()) {
    if (worker_ended()) {
      worker_.join();
      return true;
    }
    services_.clock->Sleep(200);
  }
  // One last look catches a worker that ended during the final sleep. On false the thread stays
  // joinable, so the call can be repeated.
  if (!worker_ended()) return false;
  worker_.join();
  return true;
}

}  // namespace halvex::devlib
