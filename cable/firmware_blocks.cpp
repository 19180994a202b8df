/*
 * Builds the byte blocks with which the simulated cable describes itself, computed from an
 * EndConfig without changing it. Buffers start zeroed and only known fields are filled in, so
 * untouched bytes read as zero. Capacity figures come from the same two helpers throughout, which
 * keeps the unit table, the capacity reply and the unit list in agreement. Unit 1 is the CD-ROM
 * and any other number is treated as the disk.
 */
#include "cable/firmware_blocks.h"

#include <cstring>

#include "wire/byte_order.h"

namespace halvex::cable {
namespace {

constexpr char kVendor[] = "Halvex  ";
constexpr char kGenericVendor[] = "Generic ";
constexpr size_t kUnitTableOffset = 271;
constexpr size_t kUnitRecordBytes = 13;
constexpr uint8_t kUnitTypeDisk = 1;
constexpr uint8_t kUnitTypeCdrom = 4;

using wire::StoreBe32;

// A KiB is two 512-byte sectors and LBAs start at 0, so 1024 KiB ends at LBA 2047. disk_kib must
// be at least 1.
uint32_t DiskLastLba(const EndConfig& end) {
  return end.disk_kib * 2 - 1;
}

// The last LBA is one less than the block count, and each block is 2 KiB: a last LBA of 99 gives
// 200 KiB.
uint32_t CdromKib(const EndConfig& end) {
  return (end.cdrom_last_lba + 1) * (kCdromBlockBytes / 1024);
}

bool IsCdrom(uint8_t unit) {
  return unit == 1;
}

}  // namespace

// Fixed-format sense data is 18 bytes long, and the additional length of 10 counts those after
// byte 7. kResend, for example, puts 9 in byte 2, 0x91 in byte 12 and 0x90 in byte 13.
std::array<uint8_t, 18> SenseBytes(Sense s) {
  std::array<uint8_t, 18> bytes{};
  bytes[0] = 0x70;  // current error, fixed format
  bytes[2] = s.key & 0x0F;
  bytes[7] = 10;  // additional length
  bytes[12] = s.asc;
  bytes[13] = s.ascq;
  return bytes;
}

std::array<uint8_t, 12> ChipRecord(const EndConfig& end) {
  std::array<uint8_t, 12> record{};
  StoreBe32(record.data(), end.chip_model);
  record[4] = static_cast<uint8_t>(end.revision >> 8);
  record[5] = static_cast<uint8_t>(end.revision);
  // Each number becomes two ASCII decimal digits in bytes 6 to 11: 7 is written as 07, and 123
  // keeps only 23.
  for (int i = 0; i < 3; ++i) {
    record[6 + 2 * i] = static_cast<uint8_t>('0' + end.chip_numbers[i] / 10 % 10);
    record[7 + 2 * i] = static_cast<uint8_t>('0' + end.chip_numbers[i] % 10);
  }
  return record;
}

uint8_t SpeedByte(const EndConfig& end) {
  return end.usb2 ? 0x20 : 0x10;
}

std::vector<uint8_t> StatusBlock(const EndConfig& end, uint8_t unit) {
  std::vector<uint8_t> block(kStatusBlockBytes, 0);
  std::array<uint8_t, 12> chip = ChipRecord(end);
  // The chip record fills bytes 0 to 11, so the fields set below do not overlap it.
  std::memcpy(block.data(), chip.data(), chip.size());
  block[17] = end.storage_mode;
  block[19] = unit;
  block[20] = end.unit_count;
  // Hosts look for the speed at byte 21 or 22 depending on bytes 13 and 14; both carry it.
  block[21] = SpeedByte(end);
  block[22] = SpeedByte(end);
  return block;
}

std::vector<uint8_t> InformationBlock(const EndConfig& end) {
  std::vector<uint8_t> block(kInformationBlockBytes, 0);
  std::memcpy(block.data(), "Int", 3);
  wire::StoreLe16(&block[3], end.vid);
  wire::StoreLe16(&block[5], end.pid);
  // USB string descriptor of the serial: length, type 3, then 16 UTF-16LE characters.
  block[59] = 34;
  block[60] = 3;
  // The descriptor length of 34 is 2 header bytes plus 16 characters of 2 bytes. Only low bytes
  // are written, as the zeroed block supplies the high ones; a short serial is padded with the
  // character 0.
  for (size_t i = 0; i < 16; ++i) {
    block[61 + 2 * i] = static_cast<uint8_t>(i < end.serial.size() ? end.serial[i] : '0');
  }
  // The CD-ROM counts towards the total only when the end has a second unit, the same condition as
  // for its table record.
  uint32_t all_kib = end.disk_kib + (end.unit_count > 1 ? CdromKib(end) : 0);
  StoreBe32(&block[255], all_kib);
  // Unit table: the disk's last LBA x 4 (the host shifts type-1 values right by two) and the CD-ROM's
  // last LBA, so a host can find either unit by its capacity.
  uint8_t* disk = &block[kUnitTableOffset];
  disk[0] = kUnitTypeDisk;
  // A 1024 KiB disk has last LBA 2047 and is stored as 8188, which the host shifts back to 2047.
  // The CD-ROM value below is stored unshifted.
  StoreBe32(disk + 5, DiskLastLba(end) << 2);
  if (end.unit_count > 1) {
    uint8_t* cdrom = &block[kUnitTableOffset + kUnitRecordBytes];
    cdrom[0] = kUnitTypeCdrom;
    StoreBe32(cdrom + 5, end.cdrom_last_lba);
  }
  StoreBe32(&block[397], end.info_value397);
  return block;
}

std::vector<uint8_t> InquiryData(const EndConfig& end, uint8_t unit) {
  std::vector<uint8_t> data(36, 0);
  data[0] = IsCdrom(unit) ? 0x05 : 0x00;
  data[1] = 0x80;  // removable medium
  data[2] = 0x02;
  data[3] = 0x02;
  // Additional length: the 36 bytes of the reply less the first 5.
  data[4] = 31;
  // INQUIRY text fields are padded with spaces and have no terminator, so exactly 8, 16 and 4
  // bytes are copied.
  std::memcpy(&data[8], end.generic_vendor ? kGenericVendor : kVendor, 8);
  std::memcpy(&data[16], IsCdrom(unit) ? "Link CD-ROM     " : "Link Disk       ", 16);
  std::memcpy(&data[32], "1.00", 4);
  return data;
}

// READ CAPACITY answers with the last LBA, not the block count, followed by the block size, both
// big-endian.
std::vector<uint8_t> CapacityData(const EndConfig& end, uint8_t unit) {
  std::vector<uint8_t> data(8, 0);
  StoreBe32(&data[0], IsCdrom(unit) ? end.cdrom_last_lba : DiskLastLba(end));
  StoreBe32(&data[4], IsCdrom(unit) ? kCdromBlockBytes : kSectorBytes);
  return data;
}

std::array<uint8_t, 8> QueryReply(const EndConfig& end) {
  std::array<uint8_t, 8> reply{};
  std::memcpy(reply.data(), end.query_info.data(), end.query_info.size());
  // Written after the copy so that peer_side decides this byte; the mask keeps its low two bits.
  // query_info must fit in the 8-byte reply.
  reply[5] = end.peer_side & 0x03;
  return reply;
}

std::vector<platform::CableUnit> Units(const EndConfig& end) {
  std::vector<platform::CableUnit> units;
  // Stops at two units whatever unit_count says, as only a disk and a CD-ROM are modelled.
  for (uint8_t unit = 0; unit < end.unit_count && unit < 2; ++unit) {
    platform::CableUnit u;
    u.unit = unit;
    u.kind = IsCdrom(unit) ? platform::UnitKind::kCdrom : platform::UnitKind::kRemovableDisk;
    u.total_kib = IsCdrom(unit) ? CdromKib(end) : end.disk_kib;
    u.last_lba = IsCdrom(unit) ? end.cdrom_last_lba : DiskLastLba(end);
    std::memcpy(u.vendor.data(), end.generic_vendor ? kGenericVendor : kVendor, 8);
    units.push_back(u);
  }
  return units;
}

}  // namespace halvex::cable
