#include "devlib/device_object.h"

#include <algorithm>
#include <vector>

#include "devlib/manifest.h"
#include "devlib/xml_error_state.h"
#include "wire/byte_order.h"

namespace halvex::devlib {
namespace {

constexpr size_t kStatusByteLengthGen0 = 2;
constexpr size_t kStatusByteLength = 20;
constexpr size_t kLunInfoLengthGen0 = 2;
constexpr size_t kLunInfoLength = 22;
constexpr size_t kCapacityLength = 9;
// Index of the mode in the longer status reply; both the 20-byte and the 19-byte read reach it.
constexpr size_t kStatusModeByte = 17;
constexpr size_t kFirstInfoStatusLength = 19;
constexpr uint32_t kInfoFirstDeviceSector = 32;
constexpr uint32_t kIsoPauseMs = 100;

}  // namespace

// Matches the complete triple, so {9, 3, 1} gives 2 while {9, 3, 2} leaves `current` unchanged.
uint32_t GenerationOfNumbers(const std::array<uint8_t, 3>& numbers, uint32_t current) {
  using Numbers = std::array<uint8_t, 3>;
  if (numbers == Numbers{8, 6, 13}) return 0;
  if (numbers == Numbers{8, 8, 22}) return 1;
  if (numbers == Numbers{9, 3, 1}) return 2;
  return current;
}

DeviceObject::DeviceObject(DeviceEnvironment environment) : ChipDevice(std::move(environment)) {}

void DeviceObject::SetTarget(char first_letter, char second_letter, int32_t first_aspi, int32_t second_aspi) {
  // The base class goes first because it fills the chip record used below. If the record was never
  // read, its zero bytes are not digits, the numbers become {0, 0, 0} and the generation stays as
  // it was.
  ChipDevice::SetTarget(first_letter, second_letter, first_aspi, second_aspi);
  const ChipRecord& record = chip_record();
  for (size_t i = 0; i < 3; ++i) date_numbers_[i] = TwoDigitNumber(record[6 + 2 * i], record[7 + 2 * i]);
  generation_ = GenerationOfNumbers(date_numbers_, generation_);
}

ResultCode DeviceObject::ReadCapacity(uint32_t* last_block) {
  // Only the first four bytes are interpreted, as a big-endian block number. After a failure the
  // output is 0, so the result code must be checked before it is used.
  std::array<uint8_t, kCapacityLength> reply{};
  ResultCode code = Execute(cdb::ReadCapacity(), Direction::kIn, reply);
  *last_block = code == result::kSuccess ? wire::LoadBe32(reply.data()) : 0;
  return code;
}

ResultCode DeviceObject::ReadStatusBlock(std::span<uint8_t> reply) {
  return Execute(cdb::ReadStatusBlock(), Direction::kIn, reply);
}

// Generation 0 sends two bytes with the value in byte 0; later ones send 20 bytes with it in byte
// 17. The output is written even when the command fails, so check the code first.
ResultCode DeviceObject::ReadStatusByte(uint8_t* value) {
  std::array<uint8_t, kStatusByteLength> reply{};
  const bool gen0 = Generation() == 0;
  std::span<uint8_t> asked(reply.data(), gen0 ? kStatusByteLengthGen0 : kStatusByteLength);
  ResultCode code = Execute(cdb::ReadStatusByte(Generation()), Direction::kIn, asked);
  *value = gen0 ? reply[0] : reply[kStatusModeByte];
  return code;
}

ResultCode DeviceObject::ReadLunInfo(uint8_t* unit_index, uint8_t* unit_count) {
  std::array<uint8_t, kLunInfoLength> reply{};
  // Stays the result for a generation outside 0 to 2: no command is sent and both outputs keep
  // their old values.
  ResultCode code = result::kSystemFailure;
  if (Generation() == 0) {
    code = Execute(cdb::ReadLunInfo(0), Direction::kIn, std::span<uint8_t>(reply.data(), kLunInfoLengthGen0));
    *unit_index = reply[0];
    *unit_count = reply[1];
  } else if (Generation() == 1 || Generation() == 2) {
    code = Execute(cdb::ReadLunInfo(Generation()), Direction::kIn, reply);
    *unit_index = reply[19];
    *unit_count = reply[20];
  }
  return code;
}

ResultCode DeviceObject::PollStatus(uint8_t sub_code, uint16_t value, PollReply* reply) {
  return Execute(cdb::PollStatus(sub_code, value), Direction::kIn, *reply);
}

ResultCode DeviceObject::SetParameter(uint8_t code, uint16_t value) {
  // The empty span means that no data follows; the value travels inside the command block.
  return Execute(cdb::SetParameter(code, value), Direction::kIn, {});
}

ResultCode DeviceObject::AbortTransfer() {
  return Execute(cdb::AbortTransfer(Generation()), Direction::kIn, {});
}

ResultCode DeviceObject::ReadPacket(std::span<uint8_t> unit) {
  return Execute(cdb::ReadPacket(), Direction::kIn, unit);
}

ResultCode DeviceObject::WritePacket(std::span<const uint8_t> unit) {
  // Data out is only read.
  std::span<uint8_t> data(const_cast<uint8_t*>(unit.data()), unit.size());
  return Execute(cdb::WritePacket(), Direction::kOut, data);
}

ResultCode DeviceObject::ReadInfoSector(uint8_t half, std::span<uint8_t> sector) {
  return Execute(cdb::ReadInfoSector(half), Direction::kIn, sector);
}

ResultCode DeviceObject::ReadSectors(uint32_t block, uint16_t count, std::span<uint8_t> data) {
  // Caps the transfer at what the command asks for: with count 1 a larger buffer still receives at
  // most 512 bytes.
  return Execute(cdb::ReadSectors(block, count), Direction::kIn,
                 data.first(std::min<size_t>(data.size(), count * 512u)));
}

ResultCode DeviceObject::ReadInformationBlock(std::span<uint8_t> block) {
  uint8_t mode = 0;
  ResultCode code = ReadStatusByte(&mode);
  if (code != result::kSuccess) return code;
  // Both halves are collected in a private buffer, so a failure in the second half changes neither
  // the caller's block nor the stored identity.
  std::vector<uint8_t> info(kInformationBlockSize, 0);
  std::span<uint8_t> first(info.data(), kInfoSectorSize),
      second(info.data() + kInfoSectorSize, kInfoSectorSize);
  if (mode == 0) {
    if (!ReadDeviceInfoSectors(info)) return result::kInfoSectorsFailed;
  } else if (mode == 1) {
    if ((code = ReadInfoSector(0, first)) != result::kSuccess) return code;
    if ((code = ReadInfoSector(1, second)) != result::kSuccess) return code;
  } else {
    return result::kInfoUnavailable;
  }
  InterpretInformationBlock(info);
  // A smaller block is left untouched and the call still succeeds, since the identity has been
  // updated by then.
  if (block.size() >= kInformationBlockSize) std::copy(info.begin(), info.end(), block.begin());
  return result::kSuccess;
}

bool DeviceObject::ReadDeviceInfoSectors(std::span<uint8_t> block) {
  // The two halves lie in sectors 32 and 33; the second is not requested when the first fails.
  return ReadSectors(kInfoFirstDeviceSector, 1, block.first(kInfoSectorSize)) == result::kSuccess &&
         ReadSectors(kInfoFirstDeviceSector + 1, 1, block.subspan(kInfoSectorSize, kInfoSectorSize)) ==
             result::kSuccess;
}

void DeviceObject::InterpretInformationBlock(std::span<const uint8_t> block) {
  if (block[0] != 'I' || block[1] != 'n' || block[2] != 't') return;
  // The serial is the low byte of each UTF-16 character of the serial-number descriptor.
  std::string serial;
  for (size_t at = 61; at <= 91 && block[at] != 0; at += 2) serial.push_back(static_cast<char>(block[at]));
  set_identity(std::move(serial), wire::LoadLe16(&block[3]), wire::LoadLe16(&block[5]));
  info_value_255_ = wire::LoadBe32(&block[255]);
  info_value_397_ = wire::LoadBe32(&block[397]);
}

ResultCode DeviceObject::ReadFirstInfoSector(std::span<uint8_t> sector) {
  if (sector.size() < kInfoSectorSize) return result::kSystemFailure;
  sector = sector.first(kInfoSectorSize);
  // Zeroing matters for the mode test below: if the status read fails without delivering data, the
  // mode reads as 0 and that branch reports the failure.
  std::fill(sector.begin(), sector.end(), 0);
  ResultCode status = ReadStatusBlock(sector.first(kFirstInfoStatusLength));
  // Copied out now because the status bytes share the caller's buffer with the sector that
  // overwrites them.
  const uint8_t mode = sector[kStatusModeByte];
  if (mode == 0) {
    if (status != result::kSuccess) return result::kSystemFailure;
    std::vector<uint8_t> info(kInformationBlockSize, 0);
    if (!ReadDeviceInfoSectors(info)) return result::kSystemFailure;
    std::copy_n(info.begin(), kInfoSectorSize, sector.begin());
    return result::kSuccess;
  }
  if (mode == 2) return result::kSystemFailure;
  return ReadInfoSector(0, sector);
}

void DeviceObject::ServeIsoRange(uint32_t count, uint32_t start) {
  const uint16_t sectors = static_cast<uint16_t>(count);
  // A count of 2 * kIsoSectorsPerCommand + 1 goes out as two full groups and a last command of one
  // sector. `start` advances with each group, so the remainder continues where the loop ended. A
  // failed group does not stop the following ones.
  for (uint16_t group = 0; group < sectors / kIsoSectorsPerCommand; ++group) {
    WriteIsoSectors(start, kIsoSectorsPerCommand);
    start += kIsoSectorsPerCommand;
  }
  if (sectors % kIsoSectorsPerCommand != 0) WriteIsoSectors(start, sectors % kIsoSectorsPerCommand);
  pc().clock().Sleep(kIsoPauseMs);
}

ResultCode DeviceObject::WriteIsoSectors(uint32_t start, uint16_t count) {
  // Resolved on first use and then kept; an empty result is looked up again on the next call.
  if (iso_path_.empty()) iso_path_ = ResolveIsoPath();
  std::vector<uint8_t> sectors(size_t{count} * 512, 0);
  if (auto image = pc().files().Open(iso_path_, platform::OpenMode::kReadExisting)) {
    // A short read leaves the rest zero. The position is 64-bit, so images past 2 GiB are served too.
    size_t got = 0;
    image->ReadAt(uint64_t{start} * 512, sectors.data(), sectors.size(), &got);
  }
  // Sent even when the image cannot be opened, in which case the device receives zeros. The
  // sectors start at byte start * 512 of the image, so sector 16 is at 8192.
  ResultCode code = Execute(cdb::WriteIsoSectors(count), Direction::kOut, sectors);
  return code == result::kSuccess ? result::kSuccess : result::kSystemFailure;
}

std::string DeviceObject::ResolveIsoPath() {
  // A resolver supplied by the environment takes precedence over the manifest.
  if (environment().resolve_iso_path) return environment().resolve_iso_path();
  if (environment().xml_errors) {
    return ManifestReader(pc().files(), pc().process(), *environment().xml_errors).ResolveIsoPath();
  }
  // With no shared error state, this local one serves the reader and ends with the call.
  XmlErrorState errors;
  return ManifestReader(pc().files(), pc().process(), errors).ResolveIsoPath();
}

}  // namespace halvex::devlib
