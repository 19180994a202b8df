// The library's ASPI entry points and the executor that carries device-object commands on the
// Windows 9x family, with the device-type, disk-information and drive-map queries of the Win9x
// device list. The system's ASPI layer is reached through the PC's aspi facet.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "devlib/device_aspi.h"
#include "platform/aspi.h"

namespace halvex::devlib {

// An ASPI address: bits 16..23 host adapter, 8..15 target, 0..7 LUN.
platform::AspiAddress SplitAspiAddress(int32_t address);
// The name of a peripheral device type ("CD-ROM device" for 5); empty for values without one.
std::string PeripheralTypeName(uint8_t type);

class Win9xAspi : public AspiExecutor {
 public:
  explicit Win9xAspi(platform::Aspi& aspi) : aspi_(aspi) {}

  // Loads the ASPI layer and asks it for its adapters: 1 when it answered. A successful answer is
  // what makes the executor and the unit query ready (without it they refuse every request).
  int Initialise();
  void Release();
  bool ready() const { return ready_.load(std::memory_order_acquire); }
  int adapter_count() const { return adapter_count_.load(std::memory_order_acquire); }

  ResultCode Execute(int32_t address, std::span<const uint8_t> cdb, Direction direction,
                     std::span<uint8_t> data, uint32_t timeout_seconds) override;
  // 1 unless the device reports a CD-ROM (also 1 when the query fails); 0 without ASPI.
  int IsNotCdrom(int32_t address);
  // The INT 13h unit of the device, or 255.
  uint8_t Int13UnitOf(int32_t address);
  // The INT 13h unit the system maps a drive letter to, when it is not 0xFF.
  std::optional<uint8_t> DriveMapQuery(char letter);

 private:
  bool HaveSendCommand();

  platform::Aspi& aspi_;
  std::atomic<bool> ready_{false};
  std::atomic<int> adapter_count_{0};
};

}  // namespace halvex::devlib
