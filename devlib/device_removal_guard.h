// A channel's device object that lets "Safely Remove" go: it registers for the removal notifications
// of its drives, closes its handles when the system asks (commands wait meanwhile), opens them again
// when the removal failed, and after a completed removal answers every command "no device", so the
// worker reports the cable lost (status 3) and the link goes down cleanly.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "devlib/device_port.h"

namespace halvex::devlib {

class RemovalGuardedDevice : public DeviceHandle {
 public:
  RemovalGuardedDevice(DevicePort& devices, std::unique_ptr<DeviceHandle> inner);
  ~RemovalGuardedDevice() override;

  void SetTarget(char first_letter, char second_letter, int first_address, int second_address) override;
  // Opens, and registers for the removal of each target drive once.
  bool Open() override;
  bool PassThrough() const override { return state_->inner->PassThrough(); }
  void ReleaseDrive() override;

  uint32_t ChipId() const override { return state_->inner->ChipId(); }
  std::array<uint8_t, 12> ChipRecord() const override { return state_->inner->ChipRecord(); }
  uint32_t Generation() const override { return state_->inner->Generation(); }
  std::string Serial() const override { return state_->inner->Serial(); }
  uint16_t Vid() const override { return state_->inner->Vid(); }
  uint16_t Pid() const override { return state_->inner->Pid(); }
  uint32_t InfoValue255() const override { return state_->inner->InfoValue255(); }
  void SetMultiUnit(bool multi_unit) override { state_->inner->SetMultiUnit(multi_unit); }

  uint16_t TestUnitReady() override;
  uint16_t ReadCapacity(uint32_t* last_block) override;
  uint16_t ReadInformationBlock() override;
  uint16_t ReadLunInfo(uint8_t* unit_index, uint8_t* unit_count) override;
  uint16_t ReadFirstInfoSector(std::span<uint8_t, 512> sector) override;
  uint16_t PollStatus(uint8_t sub_code, uint16_t value, std::array<uint8_t, 8>* reply) override;
  uint16_t SetParameter(uint8_t code, uint16_t value) override;
  uint16_t ReadStatusBlock(std::span<uint8_t> block) override;
  uint16_t WritePacket(std::span<const uint8_t, 65536> unit) override;
  uint16_t ReadPacket(std::span<uint8_t, 65536> unit) override;
  uint16_t AbortTransfer() override;
  void ServeIsoRange(uint16_t count, uint32_t start) override;

 private:
  // Shared with the notification callbacks, which may run while the object goes.
  struct State {
    std::unique_ptr<DeviceHandle> inner;
    std::mutex mutex;  // one command at a time, and none while the handles are closed
    std::condition_variable changed;
    bool released = false;  // the system asked for the handles
    bool removed = false;   // the device was removed
    void QueryRemove();
    void QueryRemoveFailed();
    void RemoveComplete();
  };
  template <typename Command>
  uint16_t Run(Command&& command);

  DevicePort& devices_;
  std::shared_ptr<State> state_;
  std::vector<char> letters_;
  std::vector<std::unique_ptr<platform::RemovalWatch>> watches_;
};

}  // namespace halvex::devlib
