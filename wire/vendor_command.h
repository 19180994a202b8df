// The vendor command block: the 16-byte SCSI command descriptor block of every command the cable's
// firmware defines, with the operation in byte 0, a sub-code in byte 1 and the marker "KL" in bytes
// 14 and 15. The library's command set, the tray program's switch commands, reports and query, and
// the upgrade tool all build their blocks here; the cable model checks the marker here.
#pragma once

#include <array>
#include <cstdint>

namespace halvex::wire {

using VendorCommandBlock = std::array<uint8_t, 16>;

inline constexpr uint8_t kVendorMarker0 = 0x4B;  // 'K'
inline constexpr uint8_t kVendorMarker1 = 0x4C;  // 'L'
inline constexpr size_t kVendorMarkerAt = 14;

// Operation, sub-code and the marker; every other byte zero.
constexpr VendorCommandBlock MakeVendorCommandBlock(uint8_t operation, uint8_t sub_code) {
  VendorCommandBlock block{};
  block[0] = operation;
  block[1] = sub_code;
  block[kVendorMarkerAt] = kVendorMarker0;
  block[kVendorMarkerAt + 1] = kVendorMarker1;
  return block;
}

constexpr bool HasVendorMarker(const VendorCommandBlock& block) {
  return block[kVendorMarkerAt] == kVendorMarker0 && block[kVendorMarkerAt + 1] == kVendorMarker1;
}

}  // namespace halvex::wire
