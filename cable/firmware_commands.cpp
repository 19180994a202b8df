#include "cable/firmware_commands.h"

#include <algorithm>

#include "cable/firmware_blocks.h"
#include "wire/byte_order.h"
#include "wire/poll_reply.h"
#include "wire/vendor_command.h"

namespace halvex::cable {

using platform::CommandReply;
using platform::DataDirection;
using wire::PollReplyKind;

namespace {

constexpr uint32_t kUnitBytes = 65536;
constexpr uint32_t kMaxSectorsPerCommand = 128;

CommandReply Good(std::vector<uint8_t> data = {}) {
  CommandReply reply;
  reply.data = std::move(data);
  return reply;
}

std::vector<uint8_t> Zeros(size_t n) {
  return std::vector<uint8_t>(n, 0);
}

uint16_t Be16(const std::array<uint8_t, 16>& cdb, size_t at) {
  return wire::LoadBe16(&cdb[at]);
}

uint32_t Be32(const std::array<uint8_t, 16>& cdb, size_t at) {
  return wire::LoadBe32(&cdb[at]);
}

bool IsVendorOperation(uint8_t op) {
  return op == 0xD8 || op == 0xD9 || op == 0xDB || op == 0xE0 || op == 0xE1 || op == 0xF0;
}

void AbortTransfer(EndState& self) {
  // The unit the host could not take is offered again.
  if (self.delivered) {
    // A ready time of 0 makes the unit readable at once; a future time at the head would also hold
    // back the units behind it.
    self.delivered->ready_at_ms = 0;
    self.inbox.push_front(std::move(*self.delivered));
    self.delivered.reset();
  }
}

CommandReply StatusPoll(CommandContext& c) {
  uint16_t offer = Be16(c.cdb, 3);
  std::vector<uint8_t> r(8, 0);
  EndState& self = c.self;
  PollReplyKind kind = PollReplyKind::kIdle;
  if (!self.forced_poll_replies.empty()) {
    kind = self.forced_poll_replies.front();
    self.forced_poll_replies.pop_front();
  } else if (!c.peer_present) {
    kind = PollReplyKind::kIdle;
  } else if (!self.iso_requests.empty() && !self.iso_requests.front().asked) {
    IsoRequest& request = self.iso_requests.front();
    request.asked = true;
    kind = PollReplyKind::kSendIsoSectors;
    wire::StoreBe32(&r[wire::kPollIsoStartAt], request.start);
    wire::StoreBe16(&r[wire::kPollIsoCountAt], request.count);
  } else {
    size_t ready = ReadyUnits(self.inbox, c.now_ms);
    // Reads come first, but a host that offers units right after a read is let to write.
    if (ready > 0 && !(self.last_reply_was_units && offer > 0)) {
      kind = PollReplyKind::kUnitsWaiting;
      wire::StoreBe16(&r[wire::kPollUnitCountAt], static_cast<uint16_t>(std::min<size_t>(ready, 0xFFFF)));
    } else if (offer > 0) {
      size_t stored = c.peer.inbox.size();
      size_t space = stored >= c.cable.store_units ? 0 : c.cable.store_units - stored;
      kind = space >= offer ? PollReplyKind::kWriteOffer
                            : (space > 0 ? PollReplyKind::kWriteOne : PollReplyKind::kNothingNow);
    } else {
      kind = PollReplyKind::kWriteOffer;  // link up, nothing to move
    }
  }
  r[0] = static_cast<uint8_t>(kind);
  self.last_reply_was_units = kind == PollReplyKind::kUnitsWaiting;
  return Good(std::move(r));
}

CommandReply PollFamily(CommandContext& c) {
  // Any command of this family counts as a poll for the link state, not just the status poll.
  c.self.last_poll_ms = c.now_ms;
  std::vector<uint8_t> r(8, 0);
  switch (c.cdb[2]) {
    case 0x01:  // status byte of generation 0: the storage mode
      r[0] = c.self.config.storage_mode;
      return Good(std::move(r));
    case 0x02:  // speed; hosts read byte 0 or byte 1
      r[0] = r[1] = SpeedByte(c.self.config);
      return Good(std::move(r));
    case 0x03:
      return StatusPoll(c);
    case 0x05:  // packet-size setting
      r[0] = static_cast<uint8_t>(c.self.packet_size >> 8);
      r[1] = static_cast<uint8_t>(c.self.packet_size);
      return Good(std::move(r));
    case 0x0B:
      AbortTransfer(c.self);
      return Good();
    default:
      return Good(std::move(r));
  }
}

CommandReply SetParameter(CommandContext& c) {
  uint8_t code = c.cdb[2];
  uint16_t value = Be16(c.cdb, 3);
  c.self.parameters[code] = value;
  // The value counts steps of 5 ms, so 2000 gives 10000 ms. With ap_timeout_fixed the host's value
  // is recorded above but does not change the time-out.
  if (code == 4 && !c.cable.ap_timeout_fixed) c.self.ap_timeout_ms = static_cast<uint32_t>(value) * 5;
  if (code == 5) c.self.packet_size = value;
  if (code == 0x0B) AbortTransfer(c.self);
  return Good();
}

CommandReply ReadPacket(CommandContext& c) {
  if (c.direction != DataDirection::kIn || c.transfer_length != kUnitBytes)
    return CheckCondition(sense::kInvalidField);
  EndState& self = c.self;
  if (ReadyUnits(self.inbox, c.now_ms) == 0) return CheckCondition(sense::kNoUnit);
  // The host gets a copy, so a corrupted read leaves the stored unit intact and a later read
  // returns the true bytes.
  std::vector<uint8_t> copy = self.inbox.front().bytes;
  if (self.duplicate_reads > 0) {
    --self.duplicate_reads;  // stays at the head: read once more
  } else {
    // Kept aside so that AbortTransfer can return it to the head of the inbox.
    self.delivered = std::move(self.inbox.front());
    self.inbox.pop_front();
  }
  if (self.corrupt_reads > 0) {
    --self.corrupt_reads;
    // Flips every bit of byte 65528, eight from the end. Length and status stay normal, so the
    // host can notice it only by checking the content.
    copy[kUnitBytes - 8] ^= 0xFF;
  }
  return Good(std::move(copy));
}

CommandReply WritePacket(CommandContext& c) {
  if (c.direction != DataDirection::kOut || c.out.size() != kUnitBytes)
    return CheckCondition(sense::kInvalidField);
  // The limit applies to the receiving end's store. On refusal nothing is stored, so the host
  // still has to deliver the unit.
  if (!c.peer.plugged || c.peer.inbox.size() >= c.cable.store_units) return CheckCondition(sense::kRefused);
  c.peer.inbox.push_back(
      StoredUnit{std::vector<uint8_t>(c.out.begin(), c.out.end()), c.now_ms + c.self.unit_delay_ms});
  return Good();
}

CommandReply IsoSectors(CommandContext& c) {
  uint32_t count = Be16(c.cdb, 7);
  if (c.direction != DataDirection::kOut || c.out.size() != count * kSectorBytes) {
    return CheckCondition(sense::kInvalidField);
  }
  // Only sectors the cable asked for are kept, so a host cannot grow the store at will.
  EndState& self = c.self;
  if (!self.iso_requests.empty() && self.iso_requests.front().asked) {
    IsoRequest& request = self.iso_requests.front();
    // Extra sectors are dropped though the command succeeds: for a request of 100, two writes of
    // 64 keep 64 and then 36, which completes the request.
    uint32_t wanted = std::min<uint32_t>(count, request.count - request.received);
    self.iso_data.insert(self.iso_data.end(), c.out.begin(), c.out.begin() + wanted * kSectorBytes);
    request.received += wanted;
    if (request.received >= request.count) self.iso_requests.pop_front();
  }
  return Good();
}

void Emit(CommandContext& c, InputEvent::Kind kind, std::array<uint8_t, 4> bytes) {
  // Events are addressed to the other end, and are dropped without an error when nobody collects
  // them or that end is unplugged.
  if (c.events != nullptr && c.peer.plugged) c.events->push_back(InputEvent{c.peer_index, kind, bytes});
}

// Serves F0/13 and F0/14. With cdb[1] 0x14 it is the query, which needs AA 55 in bytes 3 and 4;
// otherwise cdb[3] selects a switch (0xAA) or input for the other end (0xCC).
CommandReply HostRequest(CommandContext& c) {
  const auto& cdb = c.cdb;
  if (cdb[2] != 0xFF) return CheckCondition(sense::kInvalidField);
  if (cdb[1] == 0x14) {
    if (cdb[3] != 0xAA || cdb[4] != 0x55) return CheckCondition(sense::kInvalidField);
    ++c.self.queries;
    std::array<uint8_t, 8> reply = QueryReply(c.self.config);
    return Good(std::vector<uint8_t>(reply.begin(), reply.end()));
  }
  if (cdb[3] == 0xAA) {
    uint8_t argument = cdb[4];
    if (argument != 1 && argument != 2 && argument != 4 && argument != 16 && argument != 32 &&
        argument != 64) {
      return CheckCondition(sense::kInvalidField);
    }
    // A full record stops growing, but the switch event is still sent.
    if (c.self.switch_commands.size() < kObservationLimit) c.self.switch_commands.push_back(argument);
    Emit(c, InputEvent::kSwitched, {argument, 0, 0, 0});
    return Good();
  }
  if (cdb[3] == 0xCC && cdb[4] == 0x81) {
    Emit(c, InputEvent::kKeyboard, {cdb[5], cdb[6], 0, 0});
    return Good();
  }
  if (cdb[3] == 0xCC && cdb[4] == 0x82) {
    Emit(c, InputEvent::kMouse, {cdb[7], cdb[8], cdb[9], cdb[10]});
    return Good();
  }
  return CheckCondition(sense::kInvalidField);
}

CommandReply InfoSector(CommandContext& c) {
  uint8_t half = c.cdb[2];
  if (c.self.config.storage_mode != 1 || half > 1) return CheckCondition(sense::kInvalidField);
  std::vector<uint8_t> block = InformationBlock(c.self.config);
  // half is 0 or 1 here: 0 returns bytes 0 to 511 of the block, 1 returns bytes 512 to 1023.
  return Good(
      std::vector<uint8_t>(block.begin() + half * kSectorBytes, block.begin() + (half + 1) * kSectorBytes));
}

CommandReply ReadSectors(CommandContext& c) {
  uint32_t block = Be32(c.cdb, 2);
  uint32_t count = Be16(c.cdb, 7);
  if (count == 0 || count > kMaxSectorsPerCommand) return CheckCondition(sense::kInvalidField);
  // Sectors other than the information block read as zeros. The limit of 128 sectors keeps this
  // buffer at 64 KiB or less.
  std::vector<uint8_t> data = Zeros(count * kSectorBytes);
  if (c.self.config.storage_mode == 0) {
    std::vector<uint8_t> info = InformationBlock(c.self.config);
    for (uint32_t i = 0; i < count; ++i) {
      // 64 bits keep a high block number from wrapping: 0xFFFFFFFF + 33 would become 32 in 32 bits
      // and match the information block.
      uint64_t sector = static_cast<uint64_t>(block) + i;
      if (sector == kInformationBlockSector || sector == kInformationBlockSector + 1) {
        size_t half = static_cast<size_t>(sector - kInformationBlockSector);
        // A read of 4 sectors from block 30 gets the two halves at offsets 1024 and 1536 of the
        // reply, with zeros before them.
        std::copy_n(info.begin() + half * kSectorBytes, kSectorBytes, data.begin() + i * kSectorBytes);
      }
    }
  }
  return Good(std::move(data));
}

CommandReply VendorCommand(CommandContext& c) {
  const auto& cdb = c.cdb;
  // Checked before a handler runs, so a vendor opcode without the marker changes no state.
  if (!wire::HasVendorMarker(cdb)) return CheckCondition(sense::kInvalidField);
  switch (cdb[0]) {
    case 0xD8:
      if (cdb[1] == 0x00) return PollFamily(c);
      if (cdb[1] == 0x01) return SetParameter(c);
      break;
    case 0xD9:
      if (cdb[1] == 0x28) return ReadPacket(c);
      if (cdb[1] == 0x2A) return WritePacket(c);
      break;
    case 0xDB:  // announce family: nothing to do outside the file channel
      return Good();
    case 0xE0:
      if (cdb[1] == 0x11) return InfoSector(c);
      if (cdb[1] == 0x15 || cdb[1] == 0x16) return Good(Zeros(kSectorBytes));
      break;
    case 0xE1:
      if (cdb[1] == 0x03) return ReadSectors(c);
      break;
    case 0xF0:
      switch (cdb[1]) {
        case 0x00:
          return Good(StatusBlock(c.self.config, c.unit));
        case 0x03:
          return Good({c.unit, c.self.config.unit_count});
        case 0x10:
          return IsoSectors(c);
        case 0x13:
        case 0x14:
          return HostRequest(c);
        case 0x04:
        case 0x05:
        case 0x09:
        case 0x11:
        case 0x1B:
          return Good(Zeros(kSectorBytes));
        default:
          break;
      }
      break;
    default:
      break;
  }
  // A known opcode with an unknown second byte ends here, unlike an unknown opcode, which gets
  // kInvalidOpcode.
  return CheckCondition(sense::kInvalidField);
}

}  // namespace

// Status 2 is SCSI CHECK CONDITION. The sense travels in the same reply, so a later REQUEST SENSE
// has nothing pending to report.
CommandReply CheckCondition(Sense s) {
  CommandReply reply;
  reply.scsi_status = 2;
  reply.sense = SenseBytes(s);
  return reply;
}

// Counts from the head up to the first unit that is not ready yet: ready times 0, 500 and 100 at
// time 200 give 1.
size_t ReadyUnits(const std::deque<StoredUnit>& inbox, uint64_t now_ms) {
  size_t ready = 0;
  for (const StoredUnit& unit : inbox) {
    if (unit.ready_at_ms > now_ms) break;  // later units wait behind it: order is kept
    ++ready;
  }
  return ready;
}

// Looks only at the leading CDB bytes, not at the marker or lengths, so a command that will be
// rejected still gets its class. Whatever has no class of its own is kAny.
CommandClass ClassOf(const std::array<uint8_t, 16>& cdb) {
  if (cdb[0] == 0xD8 && cdb[1] == 0x00 && cdb[2] == 0x03) return CommandClass::kStatusPoll;
  if (cdb[0] == 0xD9 && cdb[1] == 0x2A) return CommandClass::kWritePacket;
  if (cdb[0] == 0xD9 && cdb[1] == 0x28) return CommandClass::kReadPacket;
  if (cdb[0] == 0xF0 && (cdb[1] == 0x13 || cdb[1] == 0x14)) return CommandClass::kSwitch;
  return CommandClass::kAny;
}

CommandReply RunFirmwareCommand(CommandContext& c) {
  uint8_t op = c.cdb[0];
  if (IsVendorOperation(op)) return VendorCommand(c);
  switch (op) {
    case 0x00:  // TEST UNIT READY
    case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
      return Good();
    case 0x03: {  // REQUEST SENSE: nothing pending
      std::array<uint8_t, 18> none = SenseBytes(Sense{});
      return Good(std::vector<uint8_t>(none.begin(), none.end()));
    }
    case 0x12:
      return Good(InquiryData(c.self.config, c.unit));
    case 0x25:
      return Good(CapacityData(c.self.config, c.unit));
    default:
      return CheckCondition(sense::kInvalidOpcode);
  }
}

}  // namespace halvex::cable
