#include "devlib/device_removal_guard.h"

#include <chrono>

#include "devlib/device_result.h"

namespace halvex::devlib {
namespace {

// The system asks, counts the handles and answers within moments; a notification that never follows
// the question must not hold the channel's worker for ever.
constexpr auto kLongestRemovalQuery = std::chrono::seconds(30);

}  // namespace

RemovalGuardedDevice::RemovalGuardedDevice(DevicePort& devices, std::unique_ptr<DeviceHandle> inner)
    : devices_(devices), state_(std::make_shared<State>()) {
  state_->inner = std::move(inner);
}

RemovalGuardedDevice::~RemovalGuardedDevice() {
  watches_.clear();  // no notification reaches this object after this
}

void RemovalGuardedDevice::SetTarget(char first_letter, char second_letter, int first_address,
                                     int second_address) {
  state_->inner->SetTarget(first_letter, second_letter, first_address, second_address);
  letters_.clear();
  for (char letter : {first_letter, second_letter}) {
    if (letter != 0) letters_.push_back(letter);
  }
}

bool RemovalGuardedDevice::Open() {
  bool opened = false;
  {
    std::lock_guard lock(state_->mutex);
    opened = state_->inner->Open();
  }
  if (opened && watches_.empty()) {
    std::weak_ptr<State> weak = state_;
    for (char letter : letters_) {
      platform::RemovalEvents events;
      events.query_remove = [weak] {
        if (auto state = weak.lock()) state->QueryRemove();
      };
      events.query_remove_failed = [weak] {
        if (auto state = weak.lock()) state->QueryRemoveFailed();
      };
      events.remove_complete = [weak] {
        if (auto state = weak.lock()) state->RemoveComplete();
      };
      if (auto watch = devices_.WatchRemoval(letter, std::move(events))) watches_.push_back(std::move(watch));
    }
  }
  return opened;
}

void RemovalGuardedDevice::ReleaseDrive() {
  std::lock_guard lock(state_->mutex);
  state_->inner->ReleaseDrive();
}

void RemovalGuardedDevice::State::QueryRemove() {
  // Waits for the command in flight; the next ones wait for the answer.
  std::lock_guard lock(mutex);
  if (removed) return;
  released = true;
  inner->ReleaseDrive();
}

void RemovalGuardedDevice::State::QueryRemoveFailed() {
  {
    std::lock_guard lock(mutex);
    if (!released || removed) return;
    released = false;
    inner->Open();
  }
  changed.notify_all();
}

void RemovalGuardedDevice::State::RemoveComplete() {
  {
    std::lock_guard lock(mutex);
    removed = true;
    inner->ReleaseDrive();
  }
  changed.notify_all();
}

template <typename Command>
uint16_t RemovalGuardedDevice::Run(Command&& command) {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  if (!state.changed.wait_for(lock, kLongestRemovalQuery, [&] { return !state.released || state.removed; })) {
    state.removed = true;  // asked, never answered: taken as gone
  }
  if (state.removed) return result::kNoDevice;
  return command(*state.inner);
}

uint16_t RemovalGuardedDevice::TestUnitReady() {
  return Run([](DeviceHandle& d) { return d.TestUnitReady(); });
}
uint16_t RemovalGuardedDevice::ReadCapacity(uint32_t* last_block) {
  *last_block = 0;
  return Run([&](DeviceHandle& d) { return d.ReadCapacity(last_block); });
}
uint16_t RemovalGuardedDevice::ReadInformationBlock() {
  return Run([](DeviceHandle& d) { return d.ReadInformationBlock(); });
}
uint16_t RemovalGuardedDevice::ReadLunInfo(uint8_t* unit_index, uint8_t* unit_count) {
  return Run([&](DeviceHandle& d) { return d.ReadLunInfo(unit_index, unit_count); });
}
uint16_t RemovalGuardedDevice::ReadFirstInfoSector(std::span<uint8_t, 512> sector) {
  return Run([&](DeviceHandle& d) { return d.ReadFirstInfoSector(sector); });
}
uint16_t RemovalGuardedDevice::PollStatus(uint8_t sub_code, uint16_t value, std::array<uint8_t, 8>* reply) {
  return Run([&](DeviceHandle& d) { return d.PollStatus(sub_code, value, reply); });
}
uint16_t RemovalGuardedDevice::SetParameter(uint8_t code, uint16_t value) {
  return Run([&](DeviceHandle& d) { return d.SetParameter(code, value); });
}
uint16_t RemovalGuardedDevice::ReadStatusBlock(std::span<uint8_t> block) {
  return Run([&](DeviceHandle& d) { return d.ReadStatusBlock(block); });
}
uint16_t RemovalGuardedDevice::WritePacket(std::span<const uint8_t, 65536> unit) {
  return Run([&](DeviceHandle& d) { return d.WritePacket(unit); });
}
uint16_t RemovalGuardedDevice::ReadPacket(std::span<uint8_t, 65536> unit) {
  return Run([&](DeviceHandle& d) { return d.ReadPacket(unit); });
}
uint16_t RemovalGuardedDevice::AbortTransfer() {
  return Run([](DeviceHandle& d) { return d.AbortTransfer(); });
}
void RemovalGuardedDevice::ServeIsoRange(uint16_t count, uint32_t start) {
  Run([&](DeviceHandle& d) {
    d.ServeIsoRange(count, start);
    return uint16_t{0};
  });
}

}  // namespace halvex::devlib
