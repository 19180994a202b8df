// Layer 1 of the device object: the target units of one cable (or of a drive being probed) and the
// transport that carries commands to them: ASPI on Windows 9x (chosen at construction), else decided
// per drive when it is opened: SCSI pass-through through the raw drive handle, or, when the system
// refuses the raw open (a standard user: access denied), the user-mode file channel Open.bin.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "devlib/device_aspi.h"
#include "devlib/device_cdb.h"
#include "devlib/device_result.h"
#include "platform/platform.h"

namespace halvex::devlib {

class UMEngine;
class UserModeChannels;
class XmlErrorState;

// What a device object needs of its surroundings.
struct DeviceEnvironment {
  platform::Platform* pc = nullptr;
  // The Windows 9x executor; without one, commands on such a system fail as "no device".
  AspiExecutor* aspi = nullptr;
  // The library instance's XML error state, used when the manifest is read.
  XmlErrorState* xml_errors = nullptr;
  // Path of the disc-image file served to the cable's CD-ROM unit; unset = the manifest rules.
  std::function<std::string()> resolve_iso_path;
  // The library's shared user-mode engines; without them each object makes its own.
  UserModeChannels* user_mode_channels = nullptr;
};

class ScsiTarget {
 public:
  explicit ScsiTarget(DeviceEnvironment environment);
  virtual ~ScsiTarget();
  ScsiTarget(const ScsiTarget&) = delete;
  ScsiTarget& operator=(const ScsiTarget&) = delete;

  // Chooses the target units (letter 0 = no unit); the later layers also identify the chip.
  virtual void SetTarget(char first_letter, char second_letter, int32_t first_aspi, int32_t second_aspi);
  // One command on an entry. kOut sends `data`; kIn receives up to data.size() bytes into it.
  virtual ResultCode Execute(const Cdb& cdb, Direction direction, std::span<uint8_t> data, int entry = 0);

  // Opens the entry's drive: the raw handle when the system allows it, else (access denied) attaches
  // the user-mode channel on it. Keeps a handle that is open already.
  bool Open(int entry);
  // Closes the raw handles and detaches the file channel (off Windows 9x).
  void CloseHandles();
  // Standard TEST UNIT READY, asked again after a UNIT ATTENTION; check condition with empty sense
  // reports kUnitNotReady.
  ResultCode TestUnitReady();

  bool is_cdrom() const { return is_cdrom_; }
  bool use_aspi() const { return use_aspi_; }
  bool nt6() const { return nt6_; }
  // Whether commands go by pass-through: until a drive was opened, whether they may.
  bool pass_through() const { return pass_through_; }
  // The system error of the last raw open that failed (0 when none did).
  uint32_t open_error() const { return open_error_; }
  bool has_engine() const { return engine_ != nullptr; }
  char letter(int entry) const { return ValidEntry(entry) ? entries_[entry].letter : 0; }
  int32_t aspi_address(int entry) const { return ValidEntry(entry) ? entries_[entry].aspi_address : -1; }
  bool handle_open(int entry) const { return ValidEntry(entry) && entries_[entry].handle != nullptr; }

 protected:
  platform::Platform& pc() { return *environment_.pc; }
  const DeviceEnvironment& environment() const { return environment_; }

 private:
  struct Entry {
    char letter = 0;
    int32_t aspi_address = -1;
    std::unique_ptr<platform::DriveHandle> handle;
  };
  static bool ValidEntry(int entry) { return entry == 0 || entry == 1; }
  ResultCode ExecutePassThrough(platform::DriveHandle& handle, const Cdb& cdb, Direction direction,
                                std::span<uint8_t> data);
  bool AttachUserMode(char letter);
  void NoteSenseKey(const platform::PassThroughResult& answer);

  DeviceEnvironment environment_;
  bool is_cdrom_ = false;
  bool use_aspi_ = false;
  bool nt6_ = false;
  bool pass_through_ = false;
  uint32_t open_error_ = 0;
  uint8_t last_sense_key_ = 0;  // of the last pass-through command answered with check condition
  std::shared_ptr<UMEngine> engine_;
  std::array<Entry, 2> entries_;
};

}  // namespace halvex::devlib
