// The byte layouts of what the cable's firmware answers: chip record and status block, information
// block with serial and unit table, INQUIRY and READ CAPACITY data, the device query reply, sense data.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "cable/cable_config.h"
#include "platform/virtual/cable/cable_endpoint.h"

namespace halvex::cable {

struct Sense {
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
  bool operator==(const Sense&) const = default;
};

// The sense combinations the host tells apart.
namespace sense {
inline constexpr Sense kInvalidOpcode{0x5, 0x20, 0x00};
inline constexpr Sense kInvalidField{0x5, 0x24, 0x00};
inline constexpr Sense kRefused{0x9, 0x80, 0x00};  // unit not taken; the host writes it again later
inline constexpr Sense kNoUnit{0x9, 0x84, 0x00};   // nothing waits to be read
inline constexpr Sense kBusy{0x9, 0x87, 0x00};     // also 9/88/00 and 9/89/00: write the same unit again
inline constexpr Sense kBusy2{0x9, 0x88, 0x00};
inline constexpr Sense kBusy3{0x9, 0x89, 0x00};
inline constexpr Sense kResend{0x9, 0x91, 0x90};   // write the last unit again
inline constexpr Sense kConfirm{0x9, 0x01, 0x01};  // the last unit was taken
}  // namespace sense

inline constexpr uint32_t kSectorBytes = 512;
inline constexpr uint32_t kCdromBlockBytes = 2048;
inline constexpr uint32_t kInformationBlockBytes = 1024;
inline constexpr uint32_t kInformationBlockSector = 32;  // storage mode 0: sectors 32 and 33
inline constexpr size_t kStatusBlockBytes = 64;

std::array<uint8_t, 18> SenseBytes(Sense sense);
std::array<uint8_t, 12> ChipRecord(const EndConfig& end);
std::vector<uint8_t> StatusBlock(const EndConfig& end, uint8_t unit);
std::vector<uint8_t> InformationBlock(const EndConfig& end);
std::vector<uint8_t> InquiryData(const EndConfig& end, uint8_t unit);
std::vector<uint8_t> CapacityData(const EndConfig& end, uint8_t unit);
std::array<uint8_t, 8> QueryReply(const EndConfig& end);
std::vector<platform::CableUnit> Units(const EndConfig& end);
uint8_t SpeedByte(const EndConfig& end);

}  // namespace halvex::cable
