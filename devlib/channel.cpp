#include "devlib/channel.h"

#include <cstring>

#include "devlib/worker.h"
#include "platform/thread_name.h"

namespace halvex::devlib {
namespace {

constexpr uint16_t kWantedPacketSize = 127;
constexpr uint8_t kUsb2SpeedByte = 0x20;

// Units of the user-mode channel are addressed by their first letters: close the gaps in the slots.
void MoveLettersForward(DeviceEntry& entry) {
  auto& l = entry.letters;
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
  if (worker_.joinable()) worker_.join();
}

bool LinkChannel::Open(DeviceEntry entry) {
  if (device_) return false;
  if (!OpenDevice(std::move(entry))) {
    device_.reset();
    return false;
  }
  if (services_.start_worker) {
    worker_ = std::thread([this] {
      platform::NameThisThread("ChannelWorker");
      ChannelWorker(*this).Run();
    });
  }
  return true;
}

bool LinkChannel::OpenDevice(DeviceEntry entry) {
  device_ = services_.devices->Make(DeviceLayer::kDeviceObject);
  if (!device_) return false;
  if (!device_->PassThrough()) MoveLettersForward(entry);
  device_->SetTarget(entry.letters[0], entry.letters[1], entry.addresses[0], entry.addresses[1]);
  if (!device_->Open() || !device_->IsLinkChip()) return false;
  Post(status::kOpening);

  std::array<uint8_t, 8> reply{};
  if (device_->PollStatus(5, 0, &reply) != 0) return false;
  uint16_t packet_size = static_cast<uint16_t>(reply[0] << 8 | reply[1]);
  if (packet_size != kWantedPacketSize && device_->SetParameter(5, kWantedPacketSize) != 0) return false;

  Post(IsUsb2AtOpen() ? status::kOpenedUsb2 : status::kOpenedUsb1);
  return true;
}

bool LinkChannel::IsUsb2AtOpen() {
  if (device_->Generation() == 0) {
    std::array<uint8_t, 8> reply{};
    return device_->PollStatus(2, 0, &reply) == 0 && reply[0] == kUsb2SpeedByte;
  }
  std::array<uint8_t, 64> block{};
  if (device_->ReadStatusBlock(block) != 0) return false;
  return (block[13] == 0 ? block[21] : block[22]) == kUsb2SpeedByte;
}

int LinkChannel::Enqueue(const uint8_t* packet) {
  std::lock_guard lock(transmit_lock_);
  std::unique_ptr<TransferUnit> unit = TransferUnit::Wrap(next_sequence_, packet);
  if (!unit) return -3;
  transmit_queue_.push_back(std::move(unit));
  ++next_sequence_;
  int count = static_cast<int>(transmit_queue_.size());
  transmit_count_.store(count, std::memory_order_release);
  return count;
}

int LinkChannel::Dequeue(uint8_t* packet) {
  std::unique_ptr<TransferUnit> unit;
  int remaining = 0;
  {
    std::lock_guard lock(receive_lock_);
    if (receive_queue_.empty()) return -1;
    unit = std::move(receive_queue_.front());
    receive_queue_.pop_front();
    remaining = static_cast<int>(receive_queue_.size());
    receive_count_.store(remaining, std::memory_order_release);
  }
  std::memcpy(packet, unit->payload().data(), kPacketSize);
  return remaining;
}

void LinkChannel::Clear() {
  std::deque<std::unique_ptr<TransferUnit>> doomed_tx, doomed_rx;
  std::unique_ptr<TransferUnit> doomed_in_flight;
  {
    std::lock_guard lock(transmit_lock_);
    doomed_tx.swap(transmit_queue_);
    transmit_count_.store(0, std::memory_order_release);
  }
  {
    std::lock_guard lock(receive_lock_);
    doomed_rx.swap(receive_queue_);
    receive_count_.store(0, std::memory_order_release);
  }
  {
    std::lock_guard lock(in_flight_lock_);
    doomed_in_flight.swap(in_flight_);
  }
}

void LinkChannel::RequeueInFlight() {
  std::unique_ptr<TransferUnit> unit;
  {
    std::lock_guard lock(in_flight_lock_);
    unit.swap(in_flight_);
  }
  if (!unit) return;
  std::lock_guard lock(transmit_lock_);
  transmit_queue_.push_front(std::move(unit));
  transmit_count_.store(static_cast<int>(transmit_queue_.size()), std::memory_order_release);
}

void LinkChannel::DropInFlight() {
  std::unique_ptr<TransferUnit> unit;
  std::lock_guard lock(in_flight_lock_);
  unit.swap(in_flight_);
}

bool LinkChannel::WaitForWorker() {
  if (!worker_.joinable()) return true;
  for (int poll = 0; poll < 11; ++poll) {
    if (worker_ended()) {
      worker_.join();
      return true;
    }
    services_.clock->Sleep(200);
  }
  if (!worker_ended()) return false;
  worker_.join();
  return true;
}

}  // namespace halvex::devlib
