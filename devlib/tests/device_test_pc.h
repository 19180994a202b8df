// A virtual PC with a cable end plugged in at E: (by default a scriptable fake), whose sleeps are
// recorded instead of waited.
#pragma once

#include <memory>
#include <vector>

#include "devlib/device_scsi_target.h"
#include "devlib/tests/fake_cable_endpoint.h"
#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_clocks.h"
#include "platform/virtual/pc/virtual_pc.h"

namespace halvex::devlib::testing {

struct DevicePcOptions {
  bool raw_drive_access = true;
  platform::SystemVersion version{true, platform::kWindowsNt, 10, 0};
  std::vector<platform::VirtualDriveConfig> drives;
  // The cable end plugged in at E:; the scriptable fake when unset.
  std::shared_ptr<platform::CableEndpoint> end;
};

// The virtual PC itself with its clock slot set to a clock that notes every wait and returns at once
// (clock().Waits()); its drives note the mode of every pass-through request (drives().PassThroughModes()).
class DevicePc {
 public:
  explicit DevicePc(DevicePcOptions options = {}) : folder_("device") {
    platform::VirtualPcConfig config;
    config.root = folder_.path();
    config.raw_drive_access = options.raw_drive_access;
    config.version = options.version;
    config.drives = options.drives;
    config.cable = options.end ? options.end : cable;
    config.clock = clock_;
    // The waits noted are the ones the library asks for, not whole timer ticks.
    config.timer_resolution_ms = 0;
    pc = std::make_unique<platform::VirtualPc>(config);
  }

  platform::SteppingClock& clock() { return *clock_; }
  platform::VirtualDrives& drives() { return pc->virtual_drives(); }
  DeviceEnvironment environment() { return DeviceEnvironment{pc.get(), nullptr, nullptr, {}}; }

  std::shared_ptr<FakeCableEndpoint> cable = std::make_shared<FakeCableEndpoint>();

 private:
  platform::testing::TempFolder folder_;
  std::shared_ptr<platform::SteppingClock> clock_ = std::make_shared<platform::SteppingClock>();

 public:
  std::unique_ptr<platform::VirtualPc> pc;
};

}  // namespace halvex::devlib::testing
