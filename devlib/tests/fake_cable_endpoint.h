// A scriptable cable end for unit tests: records every command and file operation, answers commands
// with a test's function (by default a small model of the cable's firmware), and keeps Open.bin in
// memory, answering the announce like the firmware does.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/virtual/cable/cable_endpoint.h"

namespace halvex::devlib::testing {

using platform::CableUnit;
using platform::CommandOutcome;
using platform::CommandReply;
using platform::DataDirection;
using platform::FileOutcome;
using platform::FileReply;

// Holds its own copies of the command and the outgoing data, because the spans given to the
// endpoint are not guaranteed to live after the call.
struct RecordedCommand {
  uint8_t unit = 0;
  std::vector<uint8_t> cdb;
  DataDirection direction = DataDirection::kNone;
  std::vector<uint8_t> out;
  uint32_t transfer_length = 0;
  // An empty command yields 0, which is also the opcode of TEST UNIT READY, so the firmware model
  // answers it with success.
  uint8_t op() const { return cdb.empty() ? 0 : cdb[0]; }
};

// For an open, length holds the create flag as 1 or 0; for a close both numbers are 0. The
// defaulted comparison lets a test compare a whole sequence of operations at once.
struct FileOp {
  char kind = 0;  // 'O' open, 'W' write, 'R' read, 'C' close
  uint32_t offset = 0;
  uint32_t length = 0;
  bool operator==(const FileOp&) const = default;
};

inline CommandReply DataReply(std::vector<uint8_t> data) {
  CommandReply reply;
  // The size is taken before the move, because the vector must not be relied on for its length
  // afterwards.
  reply.transferred = static_cast<uint32_t>(data.size());
  reply.data = std::move(data);
  return reply;
}

// Builds fixed-format sense data: 0x70 in byte 0, the key in byte 2, the two additional codes in
// bytes 12 and 13. Status 2 is CHECK CONDITION. With three zeros the status stays 2, which is how
// tests produce an empty sense.
inline CommandReply SenseReply(uint8_t key, uint8_t asc, uint8_t ascq) {
  CommandReply reply;
  reply.scsi_status = 2;
  reply.sense[0] = 0x70;
  reply.sense[2] = key;
  reply.sense[12] = asc;
  reply.sense[13] = ascq;
  return reply;
}

inline CableUnit MakeUnit(uint8_t unit, platform::UnitKind kind, uint32_t total_kib,
                          const char* vendor = "Halvex") {
  CableUnit u;
  u.unit = unit;
  u.kind = kind;
  u.total_kib = total_kib;
  // There are two 512-byte sectors per KiB, so 2048 KiB ends at block 4095. The size must be at
  // least 1, since 0 would wrap to the largest block number.
  u.last_lba = total_kib * 2 - 1;
  // The vendor field has a fixed width of eight characters, is padded with blanks and has no
  // terminator. Longer names are cut.
  u.vendor.fill(' ');
  std::memcpy(u.vendor.data(), vendor, std::min<size_t>(std::strlen(vendor), 8));
  return u;
}

// The firmware's answers that identification and the information block rely on.
struct FakeFirmware {
  std::array<uint8_t, 64> status_block{};
  // Two sectors of 512 bytes, served as blocks 32 and 33.
  std::vector<uint8_t> info_block = std::vector<uint8_t>(1024, 0);
  std::string vendor = "Halvex  ";
  uint32_t last_lba = 4095;

  FakeFirmware() { SetNumbers("08", "08", "22"); }
  // Stores the most significant byte first: 0x00008317 becomes 00 00 83 17.
  void SetModel(uint32_t model) {
    for (int i = 0; i < 4; ++i) status_block[i] = static_cast<uint8_t>(model >> (24 - 8 * i));
  }
  // Also resets the model and revision, so a test that wants another model calls SetModel
  // afterwards. Each argument needs at least two characters; they are copied as text without a
  // terminator.
  void SetNumbers(const char* a, const char* b, const char* c) {
    SetModel(0x00008317);
    status_block[4] = 0x01;
    status_block[5] = 0x02;
    std::memcpy(&status_block[6], a, 2);
    std::memcpy(&status_block[8], b, 2);
    std::memcpy(&status_block[10], c, 2);
  }

  // Picks the answer from the opcode and the second command byte alone and changes no state. Cases
  // that break out of the switch end in sense 5/20/0, the standard answer for an invalid command.
  CommandReply Answer(const RecordedCommand& c) const {
    auto sized = [&c](std::vector<uint8_t> data) {
      // Cuts the answer to the length the host asked for and never pads it, so a 12-byte request
      // for the 64-byte status block gets its first 12 bytes.
      data.resize(std::min<size_t>(data.size(), c.transfer_length));
      return DataReply(std::move(data));
    };
    const uint8_t sub = c.cdb.size() > 1 ? c.cdb[1] : 0;
    switch (c.op()) {
      case 0x00:
        return CommandReply{};
      case 0x12: {
        std::vector<uint8_t> data(36, 0);
        // Bit 7 of byte 1 marks the medium as removable. The vendor follows at byte 8, and the
        // remaining bytes stay 0.
        data[1] = 0x80;
        std::memcpy(&data[8], vendor.data(), std::min<size_t>(vendor.size(), 8));
        return sized(data);
      }
      case 0x25:
        // READ CAPACITY returns two big-endian numbers, the last block and the block size; 0, 0,
        // 2, 0 stands for 512.
        return sized({static_cast<uint8_t>(last_lba >> 24), static_cast<uint8_t>(last_lba >> 16),
                      static_cast<uint8_t>(last_lba >> 8), static_cast<uint8_t>(last_lba), 0, 0, 2, 0});
      case 0xF0:
        if (sub == 0x00) return sized({status_block.begin(), status_block.end()});
        if (sub == 0x10) return CommandReply{};
        break;
      case 0xD8:
        if (sub == 0x00 && c.cdb[2] == 0x01) return sized({status_block[17], 0});
        return sized(std::vector<uint8_t>(8, 0));
      case 0xE1: {
        // The block number is big-endian in bytes 2 to 5. Block 33 maps to offset 512 of the
        // information block, and numbers other than 32 and 33 are refused.
        uint32_t block =
            uint32_t{c.cdb[2]} << 24 | uint32_t{c.cdb[3]} << 16 | uint32_t{c.cdb[4]} << 8 | c.cdb[5];
        if (block != 32 && block != 33) break;
        auto from = info_block.begin() + (block - 32) * 512;
        return sized({from, from + 512});
      }
      case 0xE0: {
        // The lowest bit of byte 2 chooses the sector: an even value gives the first 512 bytes, an
        // odd one the second.
        auto from = info_block.begin() + (c.cdb[2] & 1) * 512;
        return sized({from, from + 512});
      }
      default:
        break;
    }
    return SenseReply(5, 0x20, 0);
  }
};

class FakeCableEndpoint : public platform::CableEndpoint {
 public:
  FakeCableEndpoint() { units = {MakeUnit(0, platform::UnitKind::kRemovableDisk, 2048)}; }

  std::vector<CableUnit> units;
  bool connected = true;
  FakeFirmware firmware;
  // Answers commands; the firmware model when unset.
  std::function<CommandReply(const RecordedCommand&)> answer;
  std::vector<RecordedCommand> commands;

  std::vector<uint8_t> open_bin;
  bool open_bin_exists = false;
  bool answer_announce = true;
  // Whether a command sector written to Open.bin is answered by the firmware model (reply at 1024).
  bool answer_file_commands = false;
  // Applies to open, write and read. A close succeeds whatever this is set to.
  FileOutcome file_outcome = FileOutcome::kOk;
  std::vector<FileOp> file_ops;

  std::vector<CableUnit> Describe() override { return connected ? units : std::vector<CableUnit>{}; }
  bool Connected() override { return connected; }

  CommandReply Command(uint8_t unit, std::span<const uint8_t> cdb, DataDirection direction,
                       std::span<const uint8_t> out, uint32_t transfer_length) override {
    RecordedCommand c{unit, {cdb.begin(), cdb.end()}, direction, {out.begin(), out.end()}, transfer_length};
    // Recorded before the connection is checked, so commands sent after an unplug are counted too.
    commands.push_back(c);
    if (!connected) return Gone();
    // Passes the local copy and not the stored element, so an answer function may clear or extend
    // the list of commands.
    return answer ? answer(c) : firmware.Answer(c);
  }

  FileReply FileOpen(uint8_t, bool create) override {
    file_ops.push_back({'O', 0, create ? 1u : 0u});
    if (!connected) return {FileOutcome::kDeviceGone, 0, {}};
    if (file_outcome != FileOutcome::kOk) return {file_outcome, 0, {}};
    if (!create && !open_bin_exists) return {FileOutcome::kIoError, 0, {}};
    if (create) open_bin.clear();
    open_bin_exists = true;
    return {};
  }
  FileReply FileWrite(uint8_t, uint32_t offset, std::span<const uint8_t> data) override {
    file_ops.push_back({'W', offset, static_cast<uint32_t>(data.size())});
    if (!connected) return {FileOutcome::kDeviceGone, 0, {}};
    if (file_outcome != FileOutcome::kOk) return {file_outcome, 0, {}};
    if (open_bin.size() < offset + data.size()) open_bin.resize(offset + data.size());
    std::copy(data.begin(), data.end(), open_bin.begin() + offset);
    // The firmware recognises the announce and answers in sector 1.
    if (answer_announce && offset == 0 && data.size() >= 3072 && data[15] == 0xDB && data[16] == 0x0A) {
      open_bin[512] = 0xDB;
      open_bin[513] = 0x0A;
    } else if (answer_file_commands && offset == 0 && data.size() >= 31 &&
               std::memcmp(data.data(), "USBC", 4) == 0) {
      RecordedCommand c{0, {data.begin() + 15, data.begin() + 31}, DataDirection::kIn, {}, 4096};
      CommandReply reply = answer ? answer(c) : firmware.Answer(c);
      Place(1024, reply.data);
      // The status sector as the cable model writes it: "USBS", the status byte, the sense.
      std::vector<uint8_t> status(512, 0);
      std::memcpy(status.data(), "USBS", 4);
      status[12] = reply.scsi_status != 0 ? 1 : 0;
      std::copy(reply.sense.begin(), reply.sense.end(), status.begin() + 16);
      Place(512, status);
    }
    return {FileOutcome::kOk, static_cast<uint32_t>(data.size()), {}};
  }
  FileReply FileRead(uint8_t, uint32_t offset, uint32_t length) override {
    file_ops.push_back({'R', offset, length});
    if (!connected) return {FileOutcome::kDeviceGone, 0, {}};
    if (file_outcome != FileOutcome::kOk) return {file_outcome, 0, {}};
    FileReply reply;
    if (offset < open_bin.size()) {
      size_t n = std::min<size_t>(length, open_bin.size() - offset);
      reply.data.assign(open_bin.begin() + offset, open_bin.begin() + offset + n);
    }
    reply.length = static_cast<uint32_t>(reply.data.size());
    return reply;
  }
  FileReply FileClose(uint8_t) override {
    file_ops.push_back({'C', 0, 0});
    return {};
  }
  void SetInputSink(platform::CableInputSink) override {}

  // Puts bytes into Open.bin as the firmware would.
  void Place(uint32_t offset, std::vector<uint8_t> bytes) {
    if (open_bin.size() < offset + bytes.size()) open_bin.resize(offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), open_bin.begin() + offset);
  }

 private:
  static CommandReply Gone() {
    CommandReply reply;
    reply.outcome = CommandOutcome::kDeviceGone;
    return reply;
  }
};

}  // namespace halvex::devlib::testing
