// The user-mode file channel: where pass-through is not allowed (a standard user may not open the raw
// drive), vendor commands travel as positioned reads and writes of the reserved file Open.bin on the
// cable's disk, which the firmware recognises by an announce pattern written into its first sectors.
//
// What the firmware relies on, and so what the host keeps to:
//  - the announce finds the file's sectors on the disk: Open.bin must stay where it was announced, whole
//    and allocated (it is never truncated or re-created while announced; a create writes it whole);
//  - every write and read reaches the disk at once, in order (no system buffering, write-through);
//  - only this engine reads or writes the file: a read of the idle status, status or packet sector is a
//    command to the firmware (a poll, a packet taken), so the file is opened without sharing and every
//    device object of the drive uses the drive's one engine (UserModeChannels);
//  - the sector map is in 512-byte sectors: a volume with larger sectors cannot carry the channel.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "devlib/device_cdb.h"
#include "devlib/device_result.h"
#include "platform/drives.h"
#include "platform/platform.h"

namespace halvex::devlib {

namespace um {
inline constexpr uint32_t kSector = 512;
inline constexpr uint32_t kWorkSectors = 1024;
inline constexpr uint32_t kWorkBufferSize = kWorkSectors * kSector;  // also the file size at creation
inline constexpr uint64_t kMinDriveKiB = 128;                        // exclusive
inline constexpr uint64_t kMaxDriveKiB = 4096;                       // exclusive
inline constexpr uint32_t kCommandOffset = 0;
inline constexpr uint32_t kStatusOffset = 512;
inline constexpr uint32_t kReplyOffset = 1024;
inline constexpr uint32_t kIdleStatusOffset = 2560;
inline constexpr uint32_t kTransferStatusOffset = 3072;
inline constexpr uint32_t kPacketOffset = 4608;
inline constexpr uint32_t kIsoOffset = 5632;
inline constexpr uint32_t kAnnounceSectors = 6;
inline constexpr uint32_t kPacketBufferSize = 65536;  // one transfer unit
inline constexpr uint8_t kAnnounceOperation = 0xDB;
inline constexpr uint8_t kAttachSubCode = 0x0A;
inline constexpr uint8_t kReleaseSubCode = 0x07;
}  // namespace um

class UMEngine {
 public:
  explicit UMEngine(platform::Platform& pc);
  ~UMEngine();
  UMEngine(const UMEngine&) = delete;
  UMEngine& operator=(const UMEngine&) = delete;

  // Opens Open.bin on the drive (created when missing, never truncated) and announces it; true when the
  // channel is usable.
  bool Attach(char letter);
  // Carries one command (see the sector map). The result: kNoDevice when the file is not open or the
  // device is gone, kSystemFailure for another failed read or write, the sense's code when the firmware's
  // status sector ("USBS") reports a check condition, else success. A command the channel does not carry
  // succeeds without file traffic, except TEST UNIT READY, which reads the status sector to learn
  // whether the device is still there.
  ResultCode Exchange(std::span<const uint8_t> cdb, Direction direction, std::span<uint8_t> data);
  // Ends the channel and closes the file.
  void Detach();

  // Positioned whole-sector transfers; failures are traced and returned as the system error (0 = done).
  uint32_t Read(void* buffer, uint32_t length, uint32_t offset);
  uint32_t Write(const void* data, uint32_t length, uint32_t offset);
  // Fills the command sector: "USBC", the CDB at bytes 15..30 with "KL" at 29..30.
  void BuildCommandSector(std::span<const uint8_t> cdb);
  // Builds the announce pattern in sectors 0..5 of the work buffer (the rest 0xFF).
  void BuildAnnounce(uint8_t sub_code);
  uint64_t DiskCapacityKiB(char letter);

  std::span<const uint8_t> command_sector() const { return {command_sector_.data(), um::kSector}; }
  std::span<const uint8_t> work_buffer() const { return {work_.data(), um::kWorkBufferSize}; }
  bool holds_file() const { return file_ != nullptr || create_failed_; }

 private:
  // The first error of an exchange decides its result.
  struct Outcome {
    uint32_t error = 0;
    ResultCode status = result::kSuccess;
    void Note(uint32_t e) {
      if (error == 0) error = e;
    }
    ResultCode Result() const;
  };
  void Announce(uint8_t sub_code);
  // Whether Open.bin reaches its full size (its last sector reads whole).
  bool HoldsWholeFile();
  void StatusPoll(std::span<const uint8_t> cdb, std::span<uint8_t> reply, Outcome& outcome);
  void Packet(bool read, std::span<uint8_t> unit, Outcome& outcome);
  void IsoSectors(std::span<const uint8_t> sectors, Outcome& outcome);
  void CommandWithDataOut(std::span<const uint8_t> cdb, std::span<const uint8_t> data, Outcome& outcome);
  void CommandWithReply(std::span<const uint8_t> cdb, std::span<uint8_t> reply, Outcome& outcome);
  static void CopyReply(const uint8_t* from, size_t available, std::span<uint8_t> reply);
  // The firmware's status sector: a "USBS" status with a failed command gives its code.
  static ResultCode StatusOf(const uint8_t* sector);
  void Trace(const char* format, uint32_t error);

  // One exchange at a time: the drive's engine is shared by every device object of the drive.
  std::mutex mutex_;
  platform::Platform& pc_;
  platform::SectorBuffer command_sector_;
  platform::SectorBuffer work_;
  // Made once: a unit whose buffer misses the alignment rule is bounced through packet_, and every
  // status read lands in status_sector_, so the hot path allocates nothing.
  platform::SectorBuffer packet_;
  platform::SectorBuffer status_sector_;
  std::unique_ptr<platform::UnbufferedFile> file_;
  bool create_failed_ = false;  // the invalid handle kept after a failed create
};

// The user-mode engines of the library, one per drive letter, shared by every device object of the
// drive while any holds it: a second engine would open the file again (refused, it is not shared) or,
// worse, interleave its commands with the first's on the same sectors.
class UserModeChannels {
 public:
  explicit UserModeChannels(platform::Platform& pc) : pc_(pc) {}
  std::shared_ptr<UMEngine> For(char letter);

 private:
  platform::Platform& pc_;
  std::mutex mutex_;
  std::map<char, std::weak_ptr<UMEngine>> engines_;
};

}  // namespace halvex::devlib
