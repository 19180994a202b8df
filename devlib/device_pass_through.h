// The pass-through requests of the device object: which request a command takes and the values of its
// header, and what its answer means as a result code.
#pragma once

#include <cstdint>

#include "devlib/channel_transfer_unit.h"
#include "devlib/device_cdb.h"
#include "devlib/device_result.h"
#include "platform/drives.h"

namespace halvex::devlib {

// Buffered up to the 16 KiB data area, direct above it.
platform::PassThroughRequest MakePassThroughRequest(const Cdb& cdb, Direction direction, uint32_t length);

// The result code of an answered (or failed) request of `length` bytes.
ResultCode ResultOfPassThrough(const platform::PassThroughRequest& request,
                               const platform::PassThroughResult& answer, Direction direction,
                               uint32_t length);

}  // namespace halvex::devlib
