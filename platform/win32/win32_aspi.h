// ASPI on Windows: "wnaspi32.dll" loaded by name, its two entry points, the SCSI request blocks
// (SRB) they take, and the vwin32 drive-map request. Covers the 32-bit layer of the Windows 9x
// family; a 64-bit process cannot load that layer, so there Load() fails as on a system without it.
#pragma once

#include <windows.h>

#include <mutex>

#include "platform/aspi.h"

namespace halvex::platform {

class Win32Aspi : public Aspi {
 public:
  ~Win32Aspi() override;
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
  using SendCommandFn = DWORD(__cdecl*)(void* srb);
  SendCommandFn SendCommand();

  std::mutex mutex_;
  HMODULE module_ = nullptr;
};

}  // namespace halvex::platform
