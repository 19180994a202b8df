// The firmware side of the Open.bin user-mode channel of one disk unit. The file's bytes are kept
// here; once the host has written the announce pattern (sectors 0..5) and been answered 0xDB 0x0A in
// sector 1, writes and reads at fixed sectors carry commands, status, packets and disc-image data
// (until a release announce, sub-code 0x07, or the end is unplugged):
//   sector 0  host writes a command sector ("USBC", CDB at bytes 15..30), data-out sectors after it
//   sector 1  status after a command (a status poll's 8 reply bytes; else a "USBS" status), reply data
//             from sector 2 on
//   sector 5  idle status: reading it is a status poll that offers nothing
//   sector 6  status after a packet read or write
//   sector 9  packet data: reading receives a transfer unit, writing sends one
//   sector 11 disc-image sectors sent by the host
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/virtual/cable/cable_endpoint.h"

namespace halvex::cable {

// What the channel asks of the firmware: run one command as if it came over the SCSI path.
class UserModeFirmware {
 public:
  virtual ~UserModeFirmware() = default;
  virtual platform::CommandReply Execute(const std::array<uint8_t, 16>& cdb,
                                         platform::DataDirection direction, std::span<const uint8_t> out,
                                         uint32_t transfer_length) = 0;
};

namespace user_mode {
inline constexpr uint32_t kSector = 512;
inline constexpr uint32_t kCommandOffset = 0;
inline constexpr uint32_t kStatusOffset = 1 * kSector;
inline constexpr uint32_t kReplyOffset = 2 * kSector;
inline constexpr uint32_t kIdleStatusOffset = 5 * kSector;
inline constexpr uint32_t kTransferStatusOffset = 6 * kSector;
inline constexpr uint32_t kPacketOffset = 9 * kSector;
inline constexpr uint32_t kIsoOffset = 11 * kSector;
inline constexpr uint32_t kAnnounceBytes = 6 * kSector;
inline constexpr uint32_t kMaxReplyBytes = 64 * kSector;  // the longest reply a command sector may ask for

// The 512-byte status sector written after a command other than a status poll.
std::vector<uint8_t> StatusSector(const platform::CommandReply& reply);
// Whether `sectors` (at least six) hold a well-formed announce; *subcode gets byte 16 (0x0A attach,
// 0x07 release).
bool IsAnnounce(std::span<const uint8_t> sectors, uint8_t* subcode);
}  // namespace user_mode

class UserModeChannel {
 public:
  // Only a removable disk can hold Open.bin; `capacity` bounds the file.
  void Configure(bool holds_files, uint32_t capacity_bytes);
  platform::FileReply Open(bool create);
  platform::FileReply Write(uint32_t offset, std::span<const uint8_t> data, UserModeFirmware& firmware);
  platform::FileReply Read(uint32_t offset, uint32_t length, UserModeFirmware& firmware);
  platform::FileReply Close();
  // Unplugged: handles are gone and the channel must be announced again; the file stays on the disk.
  void Unplug();

  bool announced() const { return announced_; }
  int open_handles() const { return open_handles_; }
  const std::vector<uint8_t>& content() const { return content_; }

 private:
  void Store(uint32_t offset, std::span<const uint8_t> data);
  void RunCommandSector(std::span<const uint8_t> data, UserModeFirmware& firmware);
  void RunPacketRead(UserModeFirmware& firmware);
  void RunPacketWrite(std::span<const uint8_t> data, UserModeFirmware& firmware);
  void RunIsoWrite(std::span<const uint8_t> data, UserModeFirmware& firmware);
  void RunIdlePoll(UserModeFirmware& firmware);

  bool holds_files_ = false;
  uint32_t capacity_ = 0;
  bool exists_ = false;
  int open_handles_ = 0;
  bool announced_ = false;
  std::vector<uint8_t> content_;
};

}  // namespace halvex::cable
