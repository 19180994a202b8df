// Layer 2 of the device object: identification of the chip behind the target.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "devlib/device_scsi_target.h"

namespace halvex::devlib {

inline constexpr uint32_t kLinkChipId = 0x83170000;
inline constexpr uint32_t kLinkChipModelCode = 0x00008317;

using ChipRecord = std::array<uint8_t, 12>;

class ChipDevice : public ScsiTarget {
 public:
  explicit ChipDevice(DeviceEnvironment environment);

  // Layer 1, then opens entry 0 and, when its INQUIRY can be the cable's, identifies the chip. The
  // handle stays open.
  void SetTarget(char first_letter, char second_letter, int32_t first_aspi, int32_t second_aspi) override;

  // INQUIRY: true when the answer can be the cable's (InquiryCanBeTheCable).
  bool InquiryShowsTheCable();
  // Reads and interprets the chip record; leaves everything unchanged when it cannot be read.
  void IdentifyChip();
  // F0 00, 12 bytes in, tried once more on kVendorRetry; empty sense reports kChipCodeEmptySense.
  ResultCode ReadChipCode(ChipRecord* record = nullptr);

  uint32_t ChipId() const { return chip_id_; }
  bool IsLinkChip() const { return chip_id_ == kLinkChipId; }
  uint32_t chip_sub_id() const { return chip_sub_id_; }
  uint16_t revision() const { return revision_; }
  const std::array<uint8_t, 3>& version_numbers() const { return version_numbers_; }
  const ChipRecord& chip_record() const { return chip_record_; }
  const std::string& serial() const { return serial_; }
  uint16_t vid() const { return vid_; }
  uint16_t pid() const { return pid_; }

 protected:
  void set_identity(std::string serial, uint16_t vid, uint16_t pid) {
    serial_ = std::move(serial);
    vid_ = vid;
    pid_ = pid;
  }

 private:
  std::string serial_;
  uint32_t chip_id_ = 0;
  uint32_t chip_sub_id_ = 0;
  uint16_t revision_ = 0;
  std::array<uint8_t, 3> version_numbers_{};
  ChipRecord chip_record_{};
  uint16_t vid_ = 0;
  uint16_t pid_ = 0;
};

// Whether standard INQUIRY data can be the cable's: a removable direct-access disk or a CD-ROM unit, of
// a vendor other than "Generic" (card readers).
bool InquiryCanBeTheCable(std::span<const uint8_t> inquiry);

// The value of two ASCII digits; 0 when they are not both digits.
uint8_t TwoDigitNumber(uint8_t tens, uint8_t units);

}  // namespace halvex::devlib
