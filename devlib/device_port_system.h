// The product's DevicePort: device objects of the real classes on the PC's drives facet.
#pragma once

#include <memory>

#include "devlib/device_aspi.h"
#include "devlib/device_port.h"
#include "devlib/umengine.h"
#include "platform/platform.h"

namespace halvex::devlib {

class SystemDevicePort : public DevicePort {
 public:
  // `aspi` carries the commands on Windows 9x; it may be null elsewhere.
  SystemDevicePort(platform::Platform& pc, AspiExecutor* aspi) : pc_(pc), aspi_(aspi) {}

  std::unique_ptr<DeviceHandle> Make(DeviceLayer layer) override;
  uint32_t LogicalDriveMask() override { return pc_.drives().LogicalDriveMask(); }
  std::optional<uint32_t> DriveTotalKib(char letter) override;
  bool MayBeCableDrive(char letter, std::string* vendor) override;
  uint32_t SetThreadErrorMode(uint32_t mode) override { return pc_.drives().SetThreadErrorMode(mode); }
  std::unique_ptr<platform::RemovalWatch> WatchRemoval(char letter, platform::RemovalEvents events) override {
    return pc_.drives().WatchRemoval(letter, std::move(events));
  }

 private:
  platform::Platform& pc_;
  AspiExecutor* aspi_;
  UserModeChannels user_mode_channels_{pc_};
};

}  // namespace halvex::devlib
