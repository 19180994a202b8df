#include "devlib/device_pass_through.h"

#include "devlib/device_errors.h"
#include "platform/files.h"

namespace halvex::devlib {
namespace {

constexpr uint8_t kSenseInfoLength = 24;
// When a request expires, the USB storage driver resets the whole device, which drops every command in
// flight on both of its units. The cable holds a 64 KiB unit for up to its own AP time-out (10 s) while
// the other side is slow to take it, so the bulk transfers wait well beyond that: the cable answers
// first (busy or resend), and the host never resets a cable that is only waiting. Polls and other short
// commands keep a short time-out: the firmware answers them at once, and a poll that does not come
// back soon finds a device that is gone (the worker's next poll or TEST UNIT READY says which).
constexpr uint32_t kBufferedTimeoutSeconds = 5;
constexpr uint32_t kDirectTimeoutSeconds = 20;
constexpr uint8_t kDirectAddress = 0xFF;

}  // namespace

platform::PassThroughRequest MakePassThroughRequest(const Cdb& cdb, Direction direction, uint32_t length) {
  platform::PassThroughRequest request;
  // A length equal to the buffered area still fits it: 16384 bytes go buffered, 16385 direct.
  const bool direct = length > platform::kBufferedDataAreaSize;
  request.mode = direct ? platform::PassThroughMode::kDirect : platform::PassThroughMode::kBuffered;
  if (direct) request.path_id = request.target_id = request.lun = kDirectAddress;
  request.cdb_length = cdb.length;
  request.sense_info_length = kSenseInfoLength;
  request.data_in = direction == Direction::kIn ? 1 : 0;
  request.data_transfer_length = length;
  request.timeout_seconds = direct ? kDirectTimeoutSeconds : kBufferedTimeoutSeconds;
  request.cdb = cdb.bytes;
  return request;
}

ResultCode ResultOfPassThrough(const platform::PassThroughRequest& request,
                               const platform::PassThroughResult& answer, Direction direction,
                               uint32_t length) {
  const bool direct = request.mode == platform::PassThroughMode::kDirect;
  if (!answer.ok) {
    // A unit that timed out is the worker's to resend; it learns from its next poll whether the
    // device is still there.
    if (direct && answer.error == platform::win_error::kSemTimeout && length == kTransferUnitSize) {
      return direction == Direction::kIn ? result::kShortRead : result::kWriteTimeout;
    }
    if (IsDeviceGoneError(answer.error)) return result::kNoDevice;
    return result::kSystemFailure;
  }
  if (answer.scsi_status != 0) {
    return ResultCodeOfSenseData(std::span<const uint8_t>(answer.sense.data(), request.sense_info_length));
  }
  if (direct && direction == Direction::kIn && length == kTransferUnitSize &&
      answer.data_transfer_length != kTransferUnitSize) {
    return result::kShortRead;
  }
  return result::kSuccess;
}

}  // namespace halvex::devlib
