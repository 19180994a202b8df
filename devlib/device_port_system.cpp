#include "devlib/device_port_system.h"

#include "devlib/device_object.h"

namespace halvex::devlib {
namespace {

// One device object of the chosen layer; the operations of a higher layer answer "no device" on a
// lower one (the front never asks them there).
class DeviceObjectHandle : public DeviceHandle {
 public:
  DeviceObjectHandle(DeviceLayer layer, DeviceEnvironment environment) {
    switch (layer) {
      case DeviceLayer::kScsiTarget:
        target_ = std::make_unique<ScsiTarget>(std::move(environment));
        break;
      case DeviceLayer::kChipDevice: {
        auto chip = std::make_unique<ChipDevice>(std::move(environment));
        // Taken before the move, which leaves the local pointer null. The object itself stays
        // where it is, so the raw pointer remains valid.
        chip_ = chip.get();
        target_ = std::move(chip);
        break;
      }
      case DeviceLayer::kDeviceObject: {
        auto object = std::make_unique<DeviceObject>(std::move(environment));
        object_ = object.get();
        // A DeviceObject is also a ChipDevice, so the chip queries work on the top layer too.
        chip_ = object_;
        target_ = std::move(object);
        break;
      }
    }
  }

  void SetTarget(char first, char second, int first_address, int second_address) override {
    target_->SetTarget(first, second, first_address, second_address);
  }
  bool Open() override { return target_->Open(0); }
  bool PassThrough() const override { return target_->pass_through(); }
  void ReleaseDrive() override { target_->CloseHandles(); }
  uint32_t ChipId() const override { return chip_ ? chip_->ChipId() : 0; }
  std::array<uint8_t, 12> ChipRecord() const override {
    return chip_ ? chip_->chip_record() : ChipRecordBytes{};
  }
  uint32_t Generation() const override { return object_ ? object_->Generation() : 0; }
  std::string Serial() const override { return chip_ ? chip_->serial() : std::string(); }
  uint16_t Vid() const override { return chip_ ? chip_->vid() : 0; }
  uint16_t Pid() const override { return chip_ ? chip_->pid() : 0; }
  uint32_t InfoValue255() const override { return object_ ? object_->info_value_255() : 0; }
  void SetMultiUnit(bool multi_unit) override {
    if (object_) object_->set_multi_unit(multi_unit ? 1 : 0);
  }

  uint16_t TestUnitReady() override { return target_->TestUnitReady(); }
  // The output is zeroed first, so a lower layer leaves 0 there along with kNoDevice. The pointer
  // must not be null.
  uint16_t ReadCapacity(uint32_t* last_block) override {
    *last_block = 0;
    return object_ ? object_->ReadCapacity(last_block) : result::kNoDevice;
  }
  uint16_t ReadInformationBlock() override {
    return object_ ? object_->ReadInformationBlock() : result::kNoDevice;
  }
  // On a lower layer neither output is written, so check the result before reading them.
  uint16_t ReadLunInfo(uint8_t* unit_index, uint8_t* unit_count) override {
    return object_ ? object_->ReadLunInfo(unit_index, unit_count) : result::kNoDevice;
  }
  uint16_t ReadFirstInfoSector(std::span<uint8_t, 512> sector) override {
    return object_ ? object_->ReadFirstInfoSector(sector) : result::kNoDevice;
  }
  uint16_t PollStatus(uint8_t sub_code, uint16_t value, std::array<uint8_t, 8>* reply) override {
    return object_ ? object_->PollStatus(sub_code, value, reply) : result::kNoDevice;
  }
  uint16_t SetParameter(uint8_t code, uint16_t value) override {
    return object_ ? object_->SetParameter(code, value) : result::kNoDevice;
  }
  uint16_t ReadStatusBlock(std::span<uint8_t> block) override {
    return object_ ? object_->ReadStatusBlock(block) : result::kNoDevice;
  }
  uint16_t WritePacket(std::span<const uint8_t, 65536> unit) override {
    return object_ ? object_->WritePacket(unit) : result::kNoDevice;
  }
  uint16_t ReadPacket(std::span<uint8_t, 65536> unit) override {
    return object_ ? object_->ReadPacket(unit) : result::kNoDevice;
  }
  uint16_t AbortTransfer() override { return object_ ? object_->AbortTransfer() : result::kNoDevice; }
  void ServeIsoRange(uint16_t count, uint32_t start) override {
    if (object_) object_->ServeIsoRange(count, start);
  }

 private:
  using ChipRecordBytes = std::array<uint8_t, 12>;
  // Sole owner of the object. The two raw pointers below refer to this same object and stay null
  // when its layer lacks their type.
  std::unique_ptr<ScsiTarget> target_;
  ChipDevice* chip_ = nullptr;
  DeviceObject* object_ = nullptr;
};

}  // namespace

std::unique_ptr<DeviceHandle> SystemDevicePort::Make(DeviceLayer layer) {
  DeviceEnvironment environment;
  environment.pc = &pc_;
  environment.aspi = aspi_;
  environment.user_mode_channels = &user_mode_channels_;
  return std::make_unique<DeviceObjectHandle>(layer, std::move(environment));
}

bool SystemDevicePort::MayBeCableDrive(char letter, std::string* vendor) {
  vendor->clear();
  const platform::DriveType type = pc_.drives().TypeOf(letter);
  if (type != platform::DriveType::kRemovable && type != platform::DriveType::kCdrom) return false;
  // The Windows 9x family has no storage properties; its drives are found through ASPI.
  platform::SystemVersion version = pc_.process().Version();
  if (version.known && version.platform_id != platform::kWindowsNt) return true;
  platform::StorageProperty property;
  if (!pc_.drives().QueryStorageProperty(letter, &property, nullptr)) return false;
  if (property.bus != platform::StorageBus::kUsb) return false;
  *vendor = property.vendor;
  std::array<uint8_t, 16> inquiry{};
  inquiry[0] = property.device_type;
  inquiry[1] = property.removable_media ? 0x80 : 0;
  std::string padded = property.vendor;
  padded.resize(8, ' ');
  std::copy(padded.begin(), padded.end(), inquiry.begin() + 8);
  return InquiryCanBeTheCable(inquiry);
}

std::optional<uint32_t> SystemDevicePort::DriveTotalKib(char letter) {
  uint64_t bytes = 0;
  if (!pc_.drives().TotalBytes(letter, &bytes)) return std::nullopt;
  // Rounds down, then saturates instead of wrapping: 8 TiB is 8589934592 KiB and comes back as
  // 4294967295.
  uint64_t kib = bytes / 1024;
  return kib > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(kib);
}

}  // namespace halvex::devlib
