/*
 * Turns plain reads and writes of one file into commands for the cable's firmware. A write is
 * first stored in the file's content; then its offset and first bytes decide whether it is an
 * announce, a command sector, a packet or disc-image data. Results are stored back at fixed
 * offsets, where the host picks them up with later reads, and reads at two offsets run a command
 * themselves. All this needs an attach announce first; without it the file is mere storage. Reads
 * and writes also need an open handle.
 */
#include "cable/user_mode_channel.h"

#include <algorithm>
#include <cstring>

#include "wire/byte_order.h"
#include "wire/vendor_command.h"

namespace halvex::cable {
namespace {
constexpr uint8_t kAnnounceOp = 0xDB;
constexpr uint8_t kAttach = 0x0A;  // 0x07 would release
}  // namespace

using platform::CommandOutcome;
using platform::CommandReply;
using platform::DataDirection;
using platform::FileOutcome;
using platform::FileReply;

namespace user_mode {
namespace {
constexpr uint8_t kChipTag[3] = {0x83, 0x17, 0x01};

// 31 bytes is where the command block ends (15 + 16), so CdbOf may copy from any sector that
// passes here.
bool StartsWithUsbc(std::span<const uint8_t> sector) {
  return sector.size() >= 31 && std::memcmp(sector.data(), "USBC", 4) == 0;
}

std::array<uint8_t, 16> CdbOf(std::span<const uint8_t> sector) {
  std::array<uint8_t, 16> cdb{};
  std::memcpy(cdb.data(), sector.data() + 15, cdb.size());
  return cdb;
}

}  // namespace

std::vector<uint8_t> StatusSector(const CommandReply& reply) {
  std::vector<uint8_t> sector(kSector, 0);
  std::memcpy(sector.data(), "USBS", 4);
  wire::StoreLe32(&sector[8], reply.transferred);
  // 2 means the command did not complete, 1 that it completed with a SCSI error status, 0 that it
  // went well.
  sector[12] = reply.outcome != CommandOutcome::kCompleted ? 2 : (reply.scsi_status != 0 ? 1 : 0);
  std::memcpy(&sector[16], reply.sense.data(), reply.sense.size());
  return sector;
}

// Verification sector j must hold source[j] ^ source[i] in byte i, for the first four bytes. With
// source 12 34 56 78 (hex), sector j = 1 starts 26 00 62 4C. The random filler after those bytes
// is not checked. The subcode is written only on success.
bool IsAnnounce(std::span<const uint8_t> s, uint8_t* subcode) {
  if (s.size() < kAnnounceBytes || !StartsWithUsbc(s) || s[15] != kAnnounceOp) return false;
  if (s[29] != wire::kVendorMarker0 || s[30] != wire::kVendorMarker1) return false;
  const uint8_t* source = s.data() + kSector;
  if (std::memcmp(source + 0x1FA, kChipTag, 3) != 0) return false;
  for (int j = 0; j < 4; ++j) {
    const uint8_t* check = s.data() + (2 + j) * kSector;
    for (int i = 0; i < 4; ++i) {
      if (check[i] != (source[j] ^ source[i])) return false;
    }
    if (std::memcmp(check + 0x1FA, kChipTag, 3) != 0 || check[0x1FD] != 0xFF || check[0x1FE] != 0xFF ||
        check[0x1FF] != 0xFF) {
      return false;
    }
  }
  *subcode = s[16];
  return true;
}

}  // namespace user_mode

using namespace user_mode;

void UserModeChannel::Configure(bool holds_files, uint32_t capacity_bytes) {
  holds_files_ = holds_files;
  capacity_ = capacity_bytes;
}

// Creating empties the file even while other handles are open on it. Opening without create needs
// a file created earlier.
FileReply UserModeChannel::Open(bool create) {
  if (!holds_files_ || (!create && !exists_)) return FileReply{FileOutcome::kIoError, 0, {}};
  // The firmware sees sectors, not files: re-creating Open.bin (a second engine of the same PC
  // attaching) leaves the announce in force, and only a release announce or unplugging ends it.
  if (create) {
    content_.clear();
    exists_ = true;
  }
  ++open_handles_;
  return FileReply{};
}

FileReply UserModeChannel::Close() {
  if (open_handles_ == 0) return FileReply{FileOutcome::kIoError, 0, {}};
  --open_handles_;
  return FileReply{};
}

// The content and the fact that the file exists survive, so after a new plug it can be opened
// without create, but the host has to announce again.
void UserModeChannel::Unplug() {
  open_handles_ = 0;
  announced_ = false;
}

// Grows the file as needed, filling any gap with zeros, and never shrinks it.
void UserModeChannel::Store(uint32_t offset, std::span<const uint8_t> data) {
  if (content_.size() < offset + data.size()) content_.resize(offset + data.size(), 0);
  std::copy(data.begin(), data.end(), content_.begin() + offset);
}

FileReply UserModeChannel::Write(uint32_t offset, std::span<const uint8_t> data, UserModeFirmware& firmware) {
  if (open_handles_ == 0) return FileReply{FileOutcome::kIoError, 0, {}};
  // The sum is made in 64 bits, so an offset near 4 GiB cannot wrap round and pass. With a
  // capacity of 2097152, two bytes at 2097150 fit and at 2097151 do not.
  if (static_cast<uint64_t>(offset) + data.size() > capacity_) return FileReply{FileOutcome::kIoError, 0, {}};
  // Stored before anything runs, so that answers land on top of what the host wrote: an announce
  // covers sector 1 itself, and its first two bytes there become the answer.
  Store(offset, data);
  uint8_t subcode = 0;
  // Tested before the command case, because an announce also starts with USBC and would otherwise
  // run as a command. Any subcode but attach ends the channel.
  if (offset == kCommandOffset && IsAnnounce(data, &subcode)) {
    announced_ = subcode == kAttach;
    const uint8_t answer[2] = {kAnnounceOp, subcode};
    Store(kStatusOffset, answer);
  } else if (announced_ && offset == kCommandOffset && data.size() >= kSector && StartsWithUsbc(data)) {
    RunCommandSector(data, firmware);
  } else if (announced_ && offset == kPacketOffset) {
    RunPacketWrite(data, firmware);
  } else if (announced_ && offset == kIsoOffset) {
    RunIsoWrite(data, firmware);
  }
  // Success here only means the bytes were stored. How the firmware command went is told by the
  // status sectors.
  return FileReply{FileOutcome::kOk, static_cast<uint32_t>(data.size()), {}};
}

FileReply UserModeChannel::Read(uint32_t offset, uint32_t length, UserModeFirmware& firmware) {
  if (open_handles_ == 0) return FileReply{FileOutcome::kIoError, 0, {}};
  // The command runs before the content is copied, so this same read returns its result. Only a
  // read starting exactly at the offset triggers it.
  if (announced_ && offset == kIdleStatusOffset) RunIdlePoll(firmware);
  if (announced_ && offset == kPacketOffset) RunPacketRead(firmware);
  FileReply reply;
  if (offset < content_.size()) {
    size_t n = std::min<size_t>(length, content_.size() - offset);
    reply.data.assign(content_.begin() + offset, content_.begin() + offset + n);
  }
  reply.length = static_cast<uint32_t>(reply.data.size());
  return reply;
}

void UserModeChannel::RunCommandSector(std::span<const uint8_t> data, UserModeFirmware& firmware) {
  std::array<uint8_t, 16> cdb = CdbOf(data);
  bool status_poll = cdb[0] == 0xD8 && cdb[1] == 0x00 && cdb[2] == 0x03;
  if (status_poll) {
    // The poll's reply bytes are the status sector itself.
    CommandReply reply = firmware.Execute(cdb, DataDirection::kIn, {}, 8);
    std::vector<uint8_t> sector(kSector, 0);
    std::copy(reply.data.begin(), reply.data.end(), sector.begin());
    Store(kStatusOffset, sector);
    return;
  }
  // The size of the write gives the direction: anything after the first sector is data for the
  // device, while a lone sector asks for a reply.
  if (data.size() > kSector) {
    CommandReply reply = firmware.Execute(cdb, DataDirection::kOut, data.subspan(kSector),
                                          static_cast<uint32_t>(data.size() - kSector));
    Store(kStatusOffset, StatusSector(reply));
    return;
  }
  CommandReply reply = firmware.Execute(cdb, DataDirection::kIn, {}, kMaxReplyBytes);
  Store(kStatusOffset, StatusSector(reply));
  // Reply data from sector 2, padded to whole sectors.
  std::vector<uint8_t> sectors = std::move(reply.data);
  // A reply of 22 bytes becomes one sector of 512; an empty one stays empty and is not stored.
  sectors.resize((sectors.size() + kSector - 1) / kSector * kSector, 0);
  if (!sectors.empty()) Store(kReplyOffset, sectors);
}

// The same poll as through sector 0, but its answer has a sector of its own, so the status of the
// last command is not overwritten.
void UserModeChannel::RunIdlePoll(UserModeFirmware& firmware) {
  wire::VendorCommandBlock cdb = wire::MakeVendorCommandBlock(0xD8, 0x00);
  cdb[2] = 0x03;
  CommandReply reply = firmware.Execute(cdb, DataDirection::kIn, {}, 8);
  std::vector<uint8_t> sector(kSector, 0);
  std::copy(reply.data.begin(), reply.data.end(), sector.begin());
  Store(kIdleStatusOffset, sector);
}

void UserModeChannel::RunPacketRead(UserModeFirmware& firmware) {
  wire::VendorCommandBlock cdb = wire::MakeVendorCommandBlock(0xD9, 0x28);
  cdb[2] = 0x64;
  CommandReply reply = firmware.Execute(cdb, DataDirection::kIn, {}, 65536);
  // Whatever was not delivered reads as zeros, never as a stale unit (which might be this host's own).
  std::vector<uint8_t> unit(65536, 0);
  std::copy(reply.data.begin(), reply.data.begin() + std::min<size_t>(reply.data.size(), unit.size()),
            unit.begin());
  Store(kPacketOffset, unit);
  // A failed read gives a unit of zeros, so only this sector tells it from a real unit of zeros.
  // Packet writes report here too: it holds the latest transfer's status.
  Store(kTransferStatusOffset, StatusSector(reply));
}

void UserModeChannel::RunPacketWrite(std::span<const uint8_t> data, UserModeFirmware& firmware) {
  wire::VendorCommandBlock cdb = wire::MakeVendorCommandBlock(0xD9, 0x2A);
  cdb[2] = 0xFF;
  CommandReply reply = firmware.Execute(cdb, DataDirection::kOut, data, static_cast<uint32_t>(data.size()));
  Store(kTransferStatusOffset, StatusSector(reply));
}

void UserModeChannel::RunIsoWrite(std::span<const uint8_t> data, UserModeFirmware& firmware) {
  // The host sends no command here: the amount is the size of the write.
  uint32_t count = static_cast<uint32_t>((data.size() + kSector - 1) / kSector);
  wire::VendorCommandBlock cdb = wire::MakeVendorCommandBlock(0xF0, 0x10);
  wire::StoreBe16(&cdb[7], static_cast<uint16_t>(count));
  // The device gets whole sectors, the last one padded with zeros: 1025 bytes count as 3 sectors,
  // 1536 bytes.
  std::vector<uint8_t> sectors(count * kSector, 0);
  std::copy(data.begin(), data.end(), sectors.begin());
  firmware.Execute(cdb, DataDirection::kOut, sectors, static_cast<uint32_t>(sectors.size()));
}

}  // namespace halvex::cable
