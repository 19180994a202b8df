#include "devlib/device_chip.h"

#include <cstring>

#include "wire/byte_order.h"

namespace halvex::devlib {
namespace {

constexpr size_t kInquiryLength = 16;
constexpr char kGenericVendor[] = "Generic";
constexpr uint8_t kDirectAccessDevice = 0x00;
constexpr uint8_t kCdromDevice = 0x05;
constexpr uint8_t kRemovableBit = 0x80;

}  // namespace

bool InquiryCanBeTheCable(std::span<const uint8_t> inquiry) {
  if (inquiry.size() < kInquiryLength) return false;
  const uint8_t type = inquiry[0] & 0x1F;
  const bool disk = type == kDirectAccessDevice && (inquiry[1] & kRemovableBit) != 0;
  if (!disk && type != kCdromDevice) return false;
  return std::memcmp(&inquiry[8], kGenericVendor, 7) != 0;
}

uint8_t TwoDigitNumber(uint8_t tens, uint8_t units) {
  auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
  // Zero also stands for the valid pair "00", so callers cannot tell the two apart.
  if (!digit(tens) || !digit(units)) return 0;
  return static_cast<uint8_t>((tens - '0') * 10 + (units - '0'));
}

ChipDevice::ChipDevice(DeviceEnvironment environment) : ScsiTarget(std::move(environment)) {}

void ChipDevice::SetTarget(char first_letter, char second_letter, int32_t first_aspi, int32_t second_aspi) {
  ScsiTarget::SetTarget(first_letter, second_letter, first_aspi, second_aspi);
  if (!Open(0)) return;
  // Other makers' sticks, card readers and disk bridges get no vendor command: some use the F0h range
  // for their own firmware functions. Through Open.bin the firmware's answer to the announce was
  // the proof already.
  if (pass_through() && !InquiryShowsTheCable()) return;
  // The handle stays open for the commands that follow: each read-write open of a FAT volume flushes it.
  IdentifyChip();
}

bool ChipDevice::InquiryShowsTheCable() {
  std::array<uint8_t, kInquiryLength> reply{};
  if (Execute(cdb::Inquiry(kInquiryLength), Direction::kIn, reply) != result::kSuccess) return false;
  return InquiryCanBeTheCable(reply);
}

ResultCode ChipDevice::ReadChipCode(ChipRecord* record) {
  ChipRecord reply{};
  ResultCode code = Execute(cdb::ReadStatusBlock(), Direction::kIn, reply);
  if (code == result::kVendorRetry) code = Execute(cdb::ReadStatusBlock(), Direction::kIn, reply);
  if (code == result::kCheckWithoutSense) return result::kChipCodeEmptySense;
  // The caller's record is written only on success.
  if (code == result::kSuccess && record) *record = reply;
  return code;
}

void ChipDevice::IdentifyChip() {
  if (!Open(0)) return;
  ChipRecord record{};
  if (ReadChipCode(&record) == result::kSuccess) {
    chip_record_ = record;
    revision_ = wire::LoadBe16(&record[4]);
    for (size_t i = 0; i < 3; ++i) version_numbers_[i] = TwoDigitNumber(record[6 + 2 * i], record[7 + 2 * i]);
    // Only the link chip gets an identifier; other chips of the maker are of no use here.
    const bool link_chip = wire::LoadBe32(record.data()) == kLinkChipModelCode;
    chip_id_ = chip_sub_id_ = link_chip ? kLinkChipId : 0;
  }
}

}  // namespace halvex::devlib
