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

// Every wait returns at once and is noted (Waits()).
using RecordingClock = platform::SteppingClock;

// Forwards to the PC's drives and notes the mode of every pass-through request.
class RecordingDrives : public platform::Drives {
 public:
  explicit RecordingDrives(platform::Drives& inner) : inner_(inner) {}
  uint32_t LogicalDriveMask() override { return inner_.LogicalDriveMask(); }
  platform::DriveType TypeOf(char letter) override { return inner_.TypeOf(letter); }
  bool TotalBytes(char letter, uint64_t* bytes) override { return inner_.TotalBytes(letter, bytes); }
  std::unique_ptr<platform::DriveHandle> OpenRawDrive(char letter, uint32_t* error) override {
    auto handle = inner_.OpenRawDrive(letter, error);
    if (!handle) return nullptr;
    return std::make_unique<Handle>(std::move(handle), modes);
  }
  std::unique_ptr<platform::UnbufferedFile> OpenUnbuffered(const std::string& path, bool create_always,
                                                           uint32_t* error) override {
    return inner_.OpenUnbuffered(path, create_always, error);
  }
  std::vector<platform::PassThroughMode> modes;

 private:
  class Handle : public platform::DriveHandle {
   public:
    Handle(std::unique_ptr<platform::DriveHandle> inner, std::vector<platform::PassThroughMode>& modes)
        : inner_(std::move(inner)), modes_(modes) {}
    platform::PassThroughResult PassThrough(const platform::PassThroughRequest& request,
                                            std::span<uint8_t> data) override {
      modes_.push_back(request.mode);
      return inner_->PassThrough(request, data);
    }

   private:
    std::unique_ptr<platform::DriveHandle> inner_;
    std::vector<platform::PassThroughMode>& modes_;
  };
  platform::Drives& inner_;
};

struct DevicePcOptions {
  bool raw_drive_access = true;
  platform::SystemVersion version{true, 2, 10, 0};
  std::vector<platform::VirtualDriveConfig> drives;
  // The cable end plugged in at E:; the scriptable fake when unset.
  std::shared_ptr<platform::CableEndpoint> end;
};

class DevicePc : public platform::Platform {
 public:
  explicit DevicePc(DevicePcOptions options = {}) : folder_("device") {
    platform::VirtualPcConfig config;
    config.root = folder_.path();
    config.raw_drive_access = options.raw_drive_access;
    config.version = options.version;
    config.drives = options.drives;
    config.cable = options.end ? options.end : cable;
    pc = std::make_unique<platform::VirtualPc>(config);
    recording_drives = std::make_unique<RecordingDrives>(pc->drives());
  }

  platform::Files& files() override { return pc->files(); }
  platform::Process& process() override { return pc->process(); }
  platform::Clock& clock() override { return recording_clock; }
  platform::Drives& drives() override { return *recording_drives; }
  platform::Ui& ui() override { return pc->ui(); }
  platform::Registry& registry() override { return pc->registry(); }
  platform::IniFiles& ini() override { return pc->ini(); }
  platform::Instance& instance() override { return pc->instance(); }
  platform::Input& input() override { return pc->input(); }
  platform::Clipboard& clipboard() override { return pc->clipboard(); }
  platform::WindowMessages& window_messages() override { return pc->window_messages(); }

  DeviceEnvironment environment() { return DeviceEnvironment{this, nullptr, nullptr, {}}; }

  std::shared_ptr<FakeCableEndpoint> cable = std::make_shared<FakeCableEndpoint>();
  RecordingClock recording_clock;

 private:
  platform::testing::TempFolder folder_;

 public:
  std::unique_ptr<platform::VirtualPc> pc;
  std::unique_ptr<RecordingDrives> recording_drives;
};

}  // namespace halvex::devlib::testing
