// Pass-through on virtual drives: plain drives answer here; cable units forward to their end.
#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "platform/virtual/pc/virtual_drive_parts.h"

namespace halvex::platform {
namespace {

// Builds a reply with SCSI status 2 (CHECK CONDITION) and fixed-format sense data. Response code
// 0x70 means a current error; the additional length of 10 counts the bytes after byte 7, for 18 in
// all.
CommandReply CheckCondition(uint8_t key, uint8_t asc, uint8_t ascq) {
  CommandReply reply;
  reply.scsi_status = 2;
  reply.sense[0] = 0x70;
  reply.sense[2] = key;
  reply.sense[7] = 10;
  reply.sense[12] = asc;
  reply.sense[13] = ascq;
  return reply;
}

// Cuts the data to what the caller asked for and keeps transferred equal to the bytes really held,
// so 36 bytes against a transfer length of 5 become 5.
CommandReply DataReply(std::vector<uint8_t> data, uint32_t transfer_length) {
  if (data.size() > transfer_length) data.resize(transfer_length);
  CommandReply reply;
  reply.transferred = static_cast<uint32_t>(data.size());
  reply.data = std::move(data);
  return reply;
}

// A request the system would refuse before it reaches the device.
bool MalformedRequest(const PassThroughRequest& request, std::span<uint8_t> data) {
  // Both handles build a span of cdb_length bytes over the request's command block, so this limit
  // has to be checked first.
  if (request.cdb_length == 0 || request.cdb_length > 16) return true;
  // Later steps copy into or send from the caller's buffer by the requested length and rely on it
  // being at least that long.
  if (data.size() < request.data_transfer_length) return true;
  return request.mode == PassThroughMode::kBuffered && request.data_transfer_length > kBufferedDataAreaSize;
}

PassThroughResult Refused(uint32_t error) {
  PassThroughResult result;
  result.error = error;
  return result;
}

// Fills the result of a completed command; only the bytes the device moved reach `data`.
PassThroughResult Completed(const PassThroughRequest& request, const CommandReply& reply,
                            std::span<uint8_t> data) {
  PassThroughResult result;
  // Here ok means that the command ran to its end, not that the device accepted it: a CHECK
  // CONDITION also comes back with ok set, and the caller has to look at scsi_status.
  result.ok = true;
  result.scsi_status = reply.scsi_status;
  // The smallest of the three sizes wins, so neither array is overrun and a caller that asks for
  // no sense bytes gets none.
  size_t sense = std::min<size_t>({reply.sense.size(), request.sense_info_length, result.sense.size()});
  std::copy_n(reply.sense.begin(), sense, result.sense.begin());
  uint32_t moved = std::min(reply.transferred, request.data_transfer_length);
  // Only reads touch the caller's buffer. The count is also held to the bytes present in the
  // reply, in case transferred claims more than it carries.
  if (request.data_in == 1) {
    moved = std::min<uint32_t>(moved, static_cast<uint32_t>(reply.data.size()));
    std::copy_n(reply.data.begin(), moved, data.begin());
  }
  result.data_transfer_length = moved;
  return result;
}

// Answers from its own copy of the drive's configuration, taken when the handle is made, so a
// later change to the configuration does not reach an open handle.
class PlainDriveHandle : public DriveHandle {
 public:
  PlainDriveHandle(VirtualDriveConfig drive, std::shared_ptr<PassThroughLog> log,
                   std::shared_ptr<VirtualDriveState> state)
      : drive_(std::move(drive)), log_(std::move(log)), state_(std::move(state)) {}
  PassThroughResult PassThrough(const PassThroughRequest& request, std::span<uint8_t> data) override {
    // Noted before the checks, so refused requests are logged too; the command itself is noted in
    // the state only once it is well formed.
    log_->Note(request.mode);
    if (MalformedRequest(request, data)) return Refused(win_error::kInvalidParameter);
    std::span<const uint8_t> cdb(request.cdb.data(), request.cdb_length);
    state_->NotePlainCommand(drive_.letter, cdb);
    // A request that does not read asks for 0 bytes, which makes DataReply drop whatever the
    // command would have returned.
    uint32_t asked = request.data_in == 1 ? request.data_transfer_length : 0;
    return Completed(request, AnswerPlainDrive(drive_, cdb, asked), data);
  }

 private:
  VirtualDriveConfig drive_;
  std::shared_ptr<PassThroughLog> log_;
  std::shared_ptr<VirtualDriveState> state_;
};

// Bound to the connection it was opened on: the generation read at construction is compared before
// each command. The constructor and destructor report to the shared state in a pair, so one handle
// counts as one opening and one closing.
class CableDriveHandle : public DriveHandle {
 public:
  CableDriveHandle(std::shared_ptr<CableEndpoint> end, uint8_t unit, std::shared_ptr<PassThroughLog> log,
                   std::shared_ptr<VirtualDriveState> state, uint32_t vanished_error)
      : end_(std::move(end)),
        unit_(unit),
        log_(std::move(log)),
        state_(std::move(state)),
        generation_(state_->Generation(end_->Connected())),
        vanished_error_(vanished_error) {
    state_->HandleOpened();
  }
  ~CableDriveHandle() override { state_->HandleClosed(); }
  PassThroughResult PassThrough(const PassThroughRequest& request, std::span<uint8_t> data) override {
    log_->Note(request.mode);
    if (MalformedRequest(request, data)) return Refused(win_error::kInvalidParameter);
    // The device this handle was opened on is gone for good, even when the cable is back.
    if (state_->Generation(end_->Connected()) != generation_) return Refused(vanished_error_);
    uint32_t length = request.data_transfer_length;
    // A zero length means no data phase, whatever data_in says.
    DataDirection direction = length == 0            ? DataDirection::kNone
                              : request.data_in == 1 ? DataDirection::kIn
                                                     : DataDirection::kOut;
    std::span<const uint8_t> out;
    // The buffer may be longer than the transfer; just the requested part goes out.
    if (direction == DataDirection::kOut) out = data.first(length);
    CommandReply reply =
        end_->Command(unit_, std::span<const uint8_t>(request.cdb.data(), request.cdb_length), direction, out,
                      direction == DataDirection::kIn ? length : 0);
    // A device lost during the command leaves the switch and gives kDevNotExist, whereas
    // vanished_error_ answers requests made after the generation has changed.
    switch (reply.outcome) {
      case CommandOutcome::kCompleted:
        return Completed(request, reply, data);
      case CommandOutcome::kTimedOut:
        return Refused(win_error::kSemTimeout);
      case CommandOutcome::kDeviceGone:
        break;
    }
    return Refused(win_error::kDevNotExist);
  }

 private:
  std::shared_ptr<CableEndpoint> end_;
  uint8_t unit_;
  std::shared_ptr<PassThroughLog> log_;
  std::shared_ptr<VirtualDriveState> state_;
  // Must stay declared after end_ and state_: members are initialised in declaration order, and
  // its initialiser reads both, the constructor's parameters having been moved from by then.
  const uint64_t generation_;
  const uint32_t vanished_error_;
};

}  // namespace

CommandReply AnswerPlainDrive(const VirtualDriveConfig& drive, std::span<const uint8_t> cdb,
                              uint32_t transfer_length) {
  // Sense key 5 with code 0x20 is an illegal request with an invalid operation code, the same
  // answer an unknown command gets below.
  if (cdb.empty()) return CheckCondition(5, 0x20, 0);
  switch (cdb[0]) {
    case 0x00:  // TEST UNIT READY
      return CommandReply{};
    case 0x12: {  // INQUIRY: standard data, as long as the allocation length allows
      std::vector<uint8_t> data(36, 0);
      // Device type 5 is a CD-ROM, 0 a disk; bit 0x80 of the next byte marks removable media.
      data[0] = drive.type == DriveType::kCdrom ? 5 : 0;
      data[1] = drive.type == DriveType::kFixed ? 0 : 0x80;
      data[2] = 2;
      // Counts the bytes that follow this one: 36 - 5 = 31.
      data[4] = 31;
      std::string vendor = drive.vendor;
      // Pads or cuts the name to exactly the 8 bytes copied next.
      vendor.resize(8, ' ');
      std::memcpy(&data[8], vendor.data(), 8);
      // Sixteen characters of product name and four of revision, which fill the buffer to its end
      // at 36.
      std::memcpy(&data[16], "Virtual Drive   1.00", 20);
      // A command block too short to hold the allocation length counts as 0 and returns no data;
      // DataReply then applies the transfer length as a second limit.
      uint32_t allocation = cdb.size() > 4 ? cdb[4] : 0;
      data.resize(std::min<size_t>(data.size(), allocation));
      return DataReply(std::move(data), transfer_length);
    }
    case 0x25: {  // READ CAPACITY (10)
      // Two 512-byte blocks per KiB. The reply holds the last block's address, not the count: 1440
      // KiB gives 2880 blocks and 2879, sent high byte first as 00 00 0B 3F, then the block size
      // 00 00 02 00.
      uint64_t blocks = drive.total_kib * 2;
      // Zero blocks are handled apart because blocks - 1 would wrap round; larger drives stop at
      // the highest 32-bit address.
      uint32_t last = blocks == 0 ? 0 : static_cast<uint32_t>(std::min<uint64_t>(blocks - 1, 0xFFFFFFFF));
      std::vector<uint8_t> data = {static_cast<uint8_t>(last >> 24),
                                   static_cast<uint8_t>(last >> 16),
                                   static_cast<uint8_t>(last >> 8),
                                   static_cast<uint8_t>(last),
                                   0,
                                   0,
                                   2,
                                   0};
      return DataReply(std::move(data), transfer_length);
    }
    default:
      return CheckCondition(5, 0x20, 0);
  }
}

std::unique_ptr<DriveHandle> MakePlainDriveHandle(const VirtualDriveConfig& drive,
                                                  std::shared_ptr<PassThroughLog> log,
                                                  std::shared_ptr<VirtualDriveState> state) {
  return std::make_unique<PlainDriveHandle>(drive, std::move(log), std::move(state));
}

std::unique_ptr<DriveHandle> MakeCableDriveHandle(std::shared_ptr<CableEndpoint> end, uint8_t unit,
                                                  std::shared_ptr<PassThroughLog> log,
                                                  std::shared_ptr<VirtualDriveState> state,
                                                  uint32_t vanished_error) {
  return std::make_unique<CableDriveHandle>(std::move(end), unit, std::move(log), std::move(state),
                                            vanished_error);
}

}  // namespace halvex::platform
