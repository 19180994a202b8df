// Device result codes: the 16-bit result of every device operation, and how SCSI sense data maps to
// them. Used by every transport (pass-through, user-mode channel, ASPI).
#pragma once

#include <cstdint>
#include <span>

namespace halvex::devlib {

using ResultCode = uint16_t;

namespace result {
inline constexpr ResultCode kSuccess = 0;
inline constexpr ResultCode kSystemFailure = 1;          // the request failed for another system reason
inline constexpr ResultCode kNoDevice = 2;               // no handle, no engine, or the device does not exist
inline constexpr ResultCode kUnitNotReady = 5;           // TestUnitReady: check condition with empty sense
inline constexpr ResultCode kInfoSectorsFailed = 0x13;   // ReadInformationBlock: sector 32 or 33
inline constexpr ResultCode kChipCodeEmptySense = 0x1B;  // ReadChipCode: check condition, empty sense
inline constexpr ResultCode kInfoUnavailable = 0x25;     // ReadInformationBlock: storage mode not 0 or 1
inline constexpr ResultCode kCheckWithoutSense = 0xA000;      // 0/00/00
inline constexpr ResultCode kMediumNotPresent = 0xA001;       // 2/3A/00
inline constexpr ResultCode kInvalidOperationCode = 0xA002;   // 5/20/00
inline constexpr ResultCode kInvalidFieldInCdb = 0xA003;      // 5/24/00
inline constexpr ResultCode kNotReadyToReadyChange = 0xA004;  // 6/28/00
inline constexpr ResultCode kReportedLunsChanged = 0xA005;    // 6/3F/0E
inline constexpr ResultCode kWriteProtected = 0xA006;         // 7/27/00
inline constexpr ResultCode kVendorRetry = 0xA00C;            // 9/FF/FF
inline constexpr ResultCode kVendor80 = 0xB001;               // 9/80/00
inline constexpr ResultCode kVendor81 = 0xB002;               // 9/81/00
inline constexpr ResultCode kVendor84 = 0xB003;               // 9/84/00
inline constexpr ResultCode kVendor86 = 0xB004;               // 9/86/00
inline constexpr ResultCode kVendor82 = 0xB005;               // 9/82/00
inline constexpr ResultCode kVendor83 = 0xB007;               // 9/83/00
inline constexpr ResultCode kVendor85 = 0xB008;               // 9/85/00
inline constexpr ResultCode kBusy87 = 0xB00C;                 // 9/87/00
inline constexpr ResultCode kBusy88 = 0xB00D;                 // 9/88/00
inline constexpr ResultCode kBusy89 = 0xB00E;                 // 9/89/00
inline constexpr ResultCode kResend = 0xB00F;                 // 9/91/90
inline constexpr ResultCode kConfirm = 0xB010;                // 9/01/01
inline constexpr ResultCode kCorruptUnit = 0xC001;            // the worker's own: a unit failed its check
inline constexpr ResultCode kDuplicateUnit = 0xC002;          // the worker's own: repeated sequence number
inline constexpr ResultCode kShortRead = 0xC004;              // a 64 KiB read returned less, or timed out
inline constexpr ResultCode kWriteTimeout = 0xC005;           // a 64 KiB write timed out
inline constexpr ResultCode kUnknownSense = 0xFFFF;
}  // namespace result

// The code of a sense key (low four bits are used), additional sense code and qualifier.
ResultCode ResultCodeOfSense(uint8_t key, uint8_t asc, uint8_t ascq);
// The code of fixed-format sense data (key in byte 2, ASC byte 12, ASCQ byte 13); missing bytes count
// as zero.
ResultCode ResultCodeOfSenseData(std::span<const uint8_t> sense);

}  // namespace halvex::devlib
