// The tray program's own vendor requests on the cable's drive: switch commands and the device
// information query. One SCSI pass-through request each, with the command block "F0 13|14 FF AA arg ...
// 'K' 'L'".
#pragma once

#include <array>
#include <cstdint>

#include "platform/drives.h"
#include "wire/vendor_command.h"

namespace halvex::tray {

namespace switch_argument {
inline constexpr uint8_t kAudio = 1;
inline constexpr uint8_t kKvmOnly = 2;
inline constexpr uint8_t kKvm = 4;
inline constexpr uint8_t kPipOn = 16;
inline constexpr uint8_t kPipOff = 32;
inline constexpr uint8_t kWakeUp = 64;
}  // namespace switch_argument

inline constexpr uint8_t kQueryArgument = 0x55;
inline constexpr uint32_t kQueryReplySize = 8;

using VendorCdb = wire::VendorCommandBlock;

// byte 1 is 0x14 for the query, 0x13 for a command; byte 3 is 0xAA for these, 0xCC for input reports.
VendorCdb MakeVendorCdb(uint8_t kind, uint8_t selector, uint8_t argument);

// A switch command: direct pass-through, no data moved.
platform::PassThroughRequest SwitchCommandRequest(uint8_t argument);
// The device information query: buffered pass-through, 8 bytes in.
platform::PassThroughRequest DeviceQueryRequest();
// A keyboard or mouse report (KmReport): "F0 13 FF CC", the rest filled in per report; direct, no data.
platform::PassThroughRequest InputReportRequest();

// Whether the device carried out a request: the call succeeded and the SCSI status is good (a check
// condition, whatever its sense data, is a failed command, as in the library).
bool VendorRequestDone(const platform::PassThroughResult& result);

}  // namespace halvex::tray
