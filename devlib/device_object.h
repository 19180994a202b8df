// Layer 3 of the device object: the cable's vendor command set and the operations built on it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "devlib/device_chip.h"

namespace halvex::devlib {

inline constexpr size_t kInformationBlockSize = 1024;
inline constexpr size_t kInfoSectorSize = 512;
inline constexpr uint16_t kIsoSectorsPerCommand = 128;

using PollReply = std::array<uint8_t, 8>;

class DeviceObject : public ChipDevice {
 public:
  explicit DeviceObject(DeviceEnvironment environment);

  // Layer 2, then the firmware generation from the chip record's numbers.
  void SetTarget(char first_letter, char second_letter, int32_t first_aspi, int32_t second_aspi) override;

  // Vendor commands; each is one Execute on entry 0.
  ResultCode ReadCapacity(uint32_t* last_block);
  ResultCode ReadStatusBlock(std::span<uint8_t> reply);  // callers use 12, 19, 20, 22 or 64 bytes
  ResultCode ReadStatusByte(uint8_t* value);
  ResultCode ReadLunInfo(uint8_t* unit_index, uint8_t* unit_count);
  ResultCode PollStatus(uint8_t sub_code, uint16_t value, PollReply* reply);
  ResultCode SetParameter(uint8_t code, uint16_t value);
  ResultCode AbortTransfer();
  ResultCode ReadPacket(std::span<uint8_t> unit);         // 65536 bytes
  ResultCode WritePacket(std::span<const uint8_t> unit);  // 65536 bytes
  ResultCode ReadInfoSector(uint8_t half, std::span<uint8_t> sector);
  ResultCode ReadSectors(uint32_t block, uint16_t count, std::span<uint8_t> data);
  // Sends `count` image sectors (the device asked for those from `start`): 0 on success, else 1.
  ResultCode WriteIsoSectors(uint32_t start, uint16_t count);

  // Reads and interprets the information block; `block` (1024 bytes) receives it when given.
  ResultCode ReadInformationBlock(std::span<uint8_t> block = {});
  // The first 512-byte sector of the information block.
  ResultCode ReadFirstInfoSector(std::span<uint8_t> sector);
  // Sends `count` image sectors from `start`, at most 128 per command, then pauses 100 ms.
  void ServeIsoRange(uint32_t count, uint32_t start);
  std::string ResolveIsoPath();

  uint32_t Generation() const { return generation_; }
  const std::array<uint8_t, 3>& date_numbers() const { return date_numbers_; }
  uint32_t info_value_255() const { return info_value_255_; }
  uint32_t info_value_397() const { return info_value_397_; }
  uint32_t multi_unit() const { return multi_unit_; }
  void set_multi_unit(uint32_t value) { multi_unit_ = value; }
  const std::string& iso_path() const { return iso_path_; }

 private:
  // Device sectors 32 and 33 into the 1024-byte `block` (storage mode 0).
  bool ReadDeviceInfoSectors(std::span<uint8_t> block);
  void InterpretInformationBlock(std::span<const uint8_t> block);

  std::string iso_path_;
  std::array<uint8_t, 3> date_numbers_{};
  uint32_t info_value_397_ = 0;
  uint32_t info_value_255_ = 0;
  uint32_t multi_unit_ = 0;
  uint32_t generation_ = 0;
};

// The generation of a chip record's three numbers; `current` when they name none.
uint32_t GenerationOfNumbers(const std::array<uint8_t, 3>& numbers, uint32_t current);

}  // namespace halvex::devlib
