// ASPI of a virtual PC. Covers: the ASPI layer as a Windows 9x PC has it, with host adapter 0 holding
// the plugged-in cable end (target 0, one LUN per cable unit) so SCSI requests reach the cable; the
// device-type and disk-information requests; the vwin32 drive map (C: is INT 13h unit 0x80, the
// cable's disk 0x81, every other letter 0xFF). Leaves out: further adapters, asynchronous completion.
#pragma once

#include <memory>
#include <mutex>

#include "platform/aspi.h"
#include "platform/virtual/pc/virtual_drives.h"

namespace halvex::platform {

class VirtualAspi : public Aspi {
 public:
  static constexpr uint8_t kSystemDiskUnit = 0x80;
  static constexpr uint8_t kCableDiskUnit = 0x81;

  // `installed`: whether wnaspi32.dll is there (a Windows 9x PC); `cable_letter`: the letter of the
  // cable's disk.
  VirtualAspi(VirtualDrives& drives, bool installed, char cable_letter)
      : drives_(drives), installed_(installed), cable_letter_(static_cast<char>(cable_letter & ~0x20)) {}

  bool Load() override;
  bool Loaded() override;
  bool HasEntryPoint(const char* name) override;
  uint32_t GetSupportInfo() override;
  void Unload() override;
  AspiScsiResult ExecuteScsi(const AspiScsiRequest& request, uint32_t timeout_ms) override;
  AspiQueryResult GetDeviceType(const AspiAddress& address) override;
  AspiQueryResult GetDiskInt13Drive(const AspiAddress& address) override;
  std::optional<uint8_t> DriveMapUnit(char letter) override;

 private:
  // The cable unit at an address, when the cable is plugged in and has it.
  std::optional<CableUnit> UnitAt(const AspiAddress& address, std::shared_ptr<CableEndpoint>* end);

  VirtualDrives& drives_;
  const bool installed_;
  const char cable_letter_;
  std::mutex mutex_;
  bool loaded_ = false;
};

}  // namespace halvex::platform
