// The user-mode file channel: where pass-through is not allowed, vendor commands travel as positioned
// reads and writes of the reserved file Open.bin on the cable's disk, which the firmware recognises by
// an announce pattern written into its first sectors.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "devlib/device_cdb.h"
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

  // Creates Open.bin on the drive and announces it; true when the channel is usable.
  bool Attach(char letter);
  // Carries one command (see the sector map); what happened shows only in the trace.
  void Exchange(std::span<const uint8_t> cdb, Direction direction, std::span<uint8_t> data);
  // Ends the channel and closes the file.
  void Detach();

  // Positioned whole-sector transfers; failures are traced, not returned.
  void Read(void* buffer, uint32_t length, uint32_t offset);
  void Write(const void* data, uint32_t length, uint32_t offset);
  // Fills the command sector: "USBC", the CDB at bytes 15..30 with "KL" at 29..30.
  void BuildCommandSector(std::span<const uint8_t> cdb);
  // Builds the announce pattern in sectors 0..5 of the work buffer (the rest 0xFF).
  void BuildAnnounce(uint8_t sub_code);
  uint64_t DiskCapacityKiB(char letter);

  std::span<const uint8_t> command_sector() const { return {command_sector_.data(), um::kSector}; }
  std::span<const uint8_t> work_buffer() const { return {work_.data(), um::kWorkBufferSize}; }
  bool holds_file() const { return file_ != nullptr || create_failed_; }

 private:
  void Announce(uint8_t sub_code);
  void StatusPoll(std::span<const uint8_t> cdb, std::span<uint8_t> reply);
  void Packet(bool read, std::span<uint8_t> unit);
  void IsoSectors(std::span<const uint8_t> sectors);
  void CommandWithDataOut(std::span<const uint8_t> cdb, std::span<const uint8_t> data);
  void CommandWithReply(std::span<const uint8_t> cdb, std::span<uint8_t> reply);
  static void CopyReply(const uint8_t* from, size_t available, std::span<uint8_t> reply);
  void Trace(const char* format, uint32_t error);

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

}  // namespace halvex::devlib
