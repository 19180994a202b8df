// The Windows 9x transport seam: a device object whose system has no pass-through hands its commands
// to an ASPI executor.
#pragma once

#include <cstdint>
#include <span>

#include "devlib/device_cdb.h"
#include "devlib/device_result.h"

namespace halvex::devlib {

class AspiExecutor {
 public:
  virtual ~AspiExecutor() = default;
  // One CDB to an ASPI address (bits 16..23 host adapter, 8..15 target, 0..7 LUN). For kIn the reply
  // goes into `data`; for kOut `data` is only read.
  virtual ResultCode Execute(int32_t address, std::span<const uint8_t> cdb, Direction direction,
                             std::span<uint8_t> data, uint32_t timeout_seconds) = 0;
};

}  // namespace halvex::devlib
