// Drives of a virtual PC. Covers: the fixed system drive C:, configured plain drives (removable sticks,
// fixed disks, CD-ROM drives) that answer the standard SCSI probes and refuse vendor commands, and the
// units of a plugged-in cable end, whose commands go to the end and whose "X:\Open.bin" is the end's
// file channel. Leaves out: media change, and files other than Open.bin on a cable unit.
// Enforces what Wine does not: unbuffered I/O needs sector-aligned positions, lengths and buffers, and a
// buffered pass-through request carries at most its 16 KiB data area.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/virtual/cable/cable_endpoint.h"
#include "platform/virtual/pc/first_values_log.h"

namespace halvex::platform {

struct VirtualDriveConfig {
  char letter = 0;
  DriveType type = DriveType::kRemovable;
  uint64_t total_kib = 0;
  std::string vendor;  // INQUIRY vendor, up to 8 characters

  // "<letter> <removable|fixed|cdrom> <size in KiB> [vendor]", e.g. "F removable 16384 Kingston".
  static std::optional<VirtualDriveConfig> Parse(const std::string& text);
};

// The mode of every pass-through request the PC's drive handles were given, in order, so tests see
// which system call a request went through.
using PassThroughLog = FirstValuesLog<PassThroughMode>;

class VirtualDrives : public Drives {
 public:
  // `files` holds the plain drives' files; `raw_access` is whether "\\.\X:" may be opened.
  VirtualDrives(Files& files, bool raw_access, std::vector<VirtualDriveConfig> drives);

  // Plugs a cable end in: its units get `first_letter` and the letters after it. Null unplugs.
  void PlugCable(std::shared_ptr<CableEndpoint> end, char first_letter);
  std::shared_ptr<CableEndpoint> cable() const;
  // The mode of each pass-through request so far (buffered or direct), and forgetting them.
  std::vector<PassThroughMode> PassThroughModes() const { return log_->Values(); }
  void ClearPassThroughModes() { log_->Clear(); }

  uint32_t LogicalDriveMask() override;
  DriveType TypeOf(char letter) override;
  bool TotalBytes(char letter, uint64_t* bytes) override;
  std::unique_ptr<DriveHandle> OpenRawDrive(char letter, uint32_t* error) override;
  std::unique_ptr<UnbufferedFile> OpenUnbuffered(const std::string& path, bool create_always,
                                                 uint32_t* error) override;

 private:
  struct CableLetter {
    std::shared_ptr<CableEndpoint> end;
    CableUnit unit;
  };
  std::optional<CableLetter> CableUnitAt(char letter);
  const VirtualDriveConfig* PlainDrive(char letter) const;

  Files& files_;
  const bool raw_access_;
  const std::vector<VirtualDriveConfig> drives_;
  mutable std::mutex mutex_;
  std::shared_ptr<CableEndpoint> cable_;
  char cable_letter_ = 'E';
  const std::shared_ptr<PassThroughLog> log_ = std::make_shared<PassThroughLog>();
};

// The answers of a plain drive to a SCSI command: INQUIRY, TEST UNIT READY and READ CAPACITY; every
// other command is refused with sense 5/20/00.
CommandReply AnswerPlainDrive(const VirtualDriveConfig& drive, std::span<const uint8_t> cdb,
                              uint32_t transfer_length);

}  // namespace halvex::platform
