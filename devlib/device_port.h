// What the library's front (discovery, channels, workers, the single-command routines) needs from the
// cable's device objects and from the system's drives. The product binds it to the real device
// object classes and the drives facet (device_port_system); unit tests bind it to scripted fakes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "devlib/device_chip.h"
#include "platform/drives.h"

namespace halvex::devlib {

// Which layer of the device object to build: a presence probe, a chip identifier, or the full
// vendor command set.
enum class DeviceLayer { kScsiTarget, kChipDevice, kDeviceObject };

// One device object. Every command returns the 16-bit device result code (0 success, 2 no device).
class DeviceHandle {
 public:
  virtual ~DeviceHandle() = default;

  // Chooses the units (letter 0 = none; address -1 = unset) and, above the probe layer, identifies
  // the chip.
  virtual void SetTarget(char first_letter, char second_letter, int first_address, int second_address) = 0;
  // Opens entry 0; false when the drive cannot be opened.
  virtual bool Open() = 0;
  // False when commands travel through the user-mode file channel.
  virtual bool PassThrough() const = 0;
  // Closes every handle the object holds on the drive (the raw handles, the file channel), as a
  // removal asks; Open opens again.
  virtual void ReleaseDrive() = 0;

  virtual uint32_t ChipId() const = 0;
  bool IsLinkChip() const { return ChipId() == kLinkChipId; }
  virtual std::array<uint8_t, 12> ChipRecord() const = 0;
  virtual uint32_t Generation() const = 0;
  virtual std::string Serial() const = 0;
  virtual uint16_t Vid() const = 0;
  virtual uint16_t Pid() const = 0;
  virtual uint32_t InfoValue255() const = 0;
  virtual void SetMultiUnit(bool multi_unit) = 0;

  virtual uint16_t TestUnitReady() = 0;
  virtual uint16_t ReadCapacity(uint32_t* last_block) = 0;
  virtual uint16_t ReadInformationBlock() = 0;
  virtual uint16_t ReadLunInfo(uint8_t* unit_index, uint8_t* unit_count) = 0;
  virtual uint16_t ReadFirstInfoSector(std::span<uint8_t, 512> sector) = 0;
  virtual uint16_t PollStatus(uint8_t sub_code, uint16_t value, std::array<uint8_t, 8>* reply) = 0;
  virtual uint16_t SetParameter(uint8_t code, uint16_t value) = 0;
  virtual uint16_t ReadStatusBlock(std::span<uint8_t> block) = 0;
  virtual uint16_t WritePacket(std::span<const uint8_t, 65536> unit) = 0;
  virtual uint16_t ReadPacket(std::span<uint8_t, 65536> unit) = 0;
  virtual uint16_t AbortTransfer() = 0;
  virtual void ServeIsoRange(uint16_t count, uint32_t start) = 0;
};

class DevicePort {
 public:
  virtual ~DevicePort() = default;
  // A new, untargeted device object of the given layer.
  virtual std::unique_ptr<DeviceHandle> Make(DeviceLayer layer) = 0;
  // The system's logical-drive mask (bit 0 = A:).
  virtual uint32_t LogicalDriveMask() = 0;
  // Total size of "X:\" in KiB; none when it cannot be read.
  virtual std::optional<uint32_t> DriveTotalKib(char letter) = 0;
  // Whether the drive can be one of the cable's units, judged without opening it for reading or
  // writing: a removable or CD-ROM drive (network and fixed drives are not touched at all) on the USB
  // bus whose storage property (the system's copy of its INQUIRY) can be the cable's. *vendor gets
  // the INQUIRY vendor (empty where the system keeps none).
  virtual bool MayBeCableDrive(char letter, std::string* vendor) = 0;
  // SetThreadErrorMode for the calling thread; the mode before.
  virtual uint32_t SetThreadErrorMode(uint32_t mode) = 0;
  // The system's removal notifications for the drive's device (null when there are none).
  virtual std::unique_ptr<platform::RemovalWatch> WatchRemoval(char letter,
                                                               platform::RemovalEvents events) = 0;
};

// Holds the calling thread's error mode at SEM_FAILCRITICALERRORS while it lives: a drive without a
// medium (an empty card reader) then fails its calls instead of raising a "No disk" box that blocks
// the thread until a user answers it.
class FailCriticalErrors {
 public:
  explicit FailCriticalErrors(DevicePort& devices);
  ~FailCriticalErrors();
  FailCriticalErrors(const FailCriticalErrors&) = delete;
  FailCriticalErrors& operator=(const FailCriticalErrors&) = delete;

 private:
  DevicePort& devices_;
  uint32_t before_;
};

}  // namespace halvex::devlib
