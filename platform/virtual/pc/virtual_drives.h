// Drives of a virtual PC. Covers: the fixed system drive C:, configured plain drives (removable sticks,
// fixed disks, CD-ROM drives, network drives, card readers without a medium) that answer the standard
// SCSI probes and refuse vendor commands, and the units of a plugged-in cable end, whose commands go to
// the end and whose "X:\Open.bin" is the end's file channel. Leaves out: media change, and files other
// than Open.bin on a cable unit.
// Enforces what Wine does not: unbuffered I/O needs sector-aligned positions, lengths and buffers, a
// buffered pass-through request carries at most its 16 KiB data area, Open.bin is not shared, a handle
// of an unplugged cable stays dead (with the configured vanished-device error), and a drive without a
// medium raises a "No disk" box on a thread whose error mode does not fail critical errors.
// Records what Windows cannot show a test: which drives were touched (opened or asked for their size)
// and which commands reached a plain drive.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
  std::string vendor;                     // INQUIRY vendor, up to 8 characters
  StorageBus bus = StorageBus::kUnknown;  // unset: usb for removable drives, sata for the others
  bool has_medium = true;

  // "<letter> <removable|fixed|cdrom|remote> <size in KiB> [vendor] [usb|sata|ata|scsi] [empty]", e.g.
  // "F removable 16384 Kingston" or "H removable 1024 Generic usb empty" (a card reader, no card).
  static std::optional<VirtualDriveConfig> Parse(const std::string& text);
  StorageBus BusOrDefault() const;
};

// The error each kind of handle answers once its device vanished; settable per PC.
struct VanishedErrors {
  uint32_t raw_drive = win_error::kDeviceNotConnected;
  uint32_t file = win_error::kFileInvalid;
};

// The mode of every pass-through request the PC's drive handles were given, in order, so tests see
// which system call a request went through.
using PassThroughLog = FirstValuesLog<PassThroughMode>;

// What the handles a VirtualDrives hands out share with it: the plug generation of the cable (a
// handle opened before an unplug stays dead), Open.bin's open count per unit (the file is not shared),
// and the commands plain drives received.
class VirtualDriveState {
 public:
  // The generation now: it moves on each time the cable is seen unplugged.
  uint64_t Generation(bool connected);
  // Moves it on at once: the devices were enumerated anew (a sleep and resume).
  void NewGeneration();
  bool TakeChannelFile(uint8_t unit);
  void ReleaseChannelFile(uint8_t unit);
  void NotePlainCommand(char letter, std::span<const uint8_t> cdb);
  std::vector<std::pair<char, std::vector<uint8_t>>> PlainCommands() const;
  // Handles open on the cable (raw handles and Open.bin), which a removal must wait for.
  void HandleOpened() { ++open_cable_handles_; }
  void HandleClosed() { --open_cable_handles_; }
  int OpenCableHandles() const { return open_cable_handles_.load(); }
  // Removal watches on the cable's letters.
  uint64_t AddWatch(char letter, RemovalEvents events);
  void RemoveWatch(uint64_t id);
  std::vector<RemovalEvents> WatchesOf(char first_letter, char last_letter) const;
  // After a successful removal the cable's drives are gone until it is plugged in again.
  void Eject();
  bool Ejected() const;

 private:
  mutable std::mutex mutex_;
  std::atomic<int> open_cable_handles_{0};
  std::map<uint64_t, std::pair<char, RemovalEvents>> watches_;
  uint64_t next_watch_ = 1;
  std::optional<uint64_t> ejected_in_;  // the generation the cable was ejected in
  uint64_t generation_ = 0;
  bool seen_connected_ = false;
  std::map<uint8_t, bool> channel_file_open_;
  std::vector<std::pair<char, std::vector<uint8_t>>> plain_commands_;
};

class VirtualDrives : public Drives {
 public:
  // `files` holds the plain drives' files; `raw_access` is whether "\\.\X:" may be opened.
  VirtualDrives(Files& files, bool raw_access, std::vector<VirtualDriveConfig> drives,
                VanishedErrors vanished = {});

  // Plugs a cable end in: its units get `first_letter` and the letters after it. Null unplugs.
  void PlugCable(std::shared_ptr<CableEndpoint> end, char first_letter);
  std::shared_ptr<CableEndpoint> cable() const;
  // The mode of each pass-through request so far (buffered or direct), and forgetting them.
  std::vector<PassThroughMode> PassThroughModes() const { return log_->Values(); }
  void ClearPassThroughModes() { log_->Clear(); }
  // Letters whose drive was touched: its size, sector size or storage property asked, or a handle or
  // file opened on it (GetDriveType touches nothing). In order, repeats kept.
  std::vector<char> TouchedLetters() const;
  // The CDBs that reached plain drives (INQUIRY, TEST UNIT READY, ... and refused vendor commands).
  struct PlainCommand {
    char letter;
    std::vector<uint8_t> cdb;
  };
  std::vector<PlainCommand> PlainDriveCommands() const;
  // "No disk" boxes the system would have shown (a drive without a medium touched without the guard).
  int NoDiskBoxes() const;
  // As after a sleep and resume: the USB devices were enumerated anew under the same drive letters,
  // and every handle opened on the cable before is dead.
  void ReenumerateCable() { state_->NewGeneration(); }
  // "Safely Remove" of the cable: every removal watch on its drives is asked to close its handles;
  // refused (false, and the watches told so) while any handle on the cable stays open, as Windows
  // refuses. Accepted, the cable's drives leave the PC until it is plugged in again.
  bool QueryRemove();

  uint32_t LogicalDriveMask() override;
  DriveType TypeOf(char letter) override;
  bool TotalBytes(char letter, uint64_t* bytes) override;
  uint32_t BytesPerSector(char letter) override;
  std::unique_ptr<DriveHandle> OpenRawDrive(char letter, uint32_t* error) override;
  bool QueryStorageProperty(char letter, StorageProperty* property, uint32_t* error) override;
  std::unique_ptr<UnbufferedFile> OpenUnbuffered(const std::string& path, UnbufferedOpen how,
                                                 uint32_t* error) override;
  uint32_t SetThreadErrorMode(uint32_t mode) override;
  std::unique_ptr<RemovalWatch> WatchRemoval(char letter, RemovalEvents events) override;

 private:
  struct CableLetter {
    std::shared_ptr<CableEndpoint> end;
    CableUnit unit;
  };
  std::optional<CableLetter> CableUnitAt(char letter);
  const VirtualDriveConfig* PlainDrive(char letter) const;
  // Notes the touch; false for a drive without a medium when the call `needs_medium` (a file system
  // call), with a "No disk" box counted when the thread has no guard.
  bool Touch(char letter, bool needs_medium);

  Files& files_;
  const bool raw_access_;
  const std::vector<VirtualDriveConfig> drives_;
  const VanishedErrors vanished_;
  mutable std::mutex mutex_;
  std::shared_ptr<CableEndpoint> cable_;
  char cable_letter_ = 'E';
  const std::shared_ptr<PassThroughLog> log_ = std::make_shared<PassThroughLog>();
  const std::shared_ptr<VirtualDriveState> state_ = std::make_shared<VirtualDriveState>();
  std::vector<char> touched_;
  std::map<std::thread::id, uint32_t> error_modes_;
  int no_disk_boxes_ = 0;
};

// The answers of a plain drive to a SCSI command: INQUIRY, TEST UNIT READY and READ CAPACITY; every
// other command is refused with sense 5/20/00.
CommandReply AnswerPlainDrive(const VirtualDriveConfig& drive, std::span<const uint8_t> cdb,
                              uint32_t transfer_length);

}  // namespace halvex::platform
