/*
 * Translates a command block into a pass-through request, and the answer to it into a result code.
 * The transfer length picks the mode when the request is built, and the second step reads that
 * mode back, so both calls need the same direction and length.
 */
#include "devlib/device_pass_through.h"

#include "platform/files.h"

namespace halvex::devlib {
namespace {

constexpr uint8_t kSenseInfoLength = 24;
constexpr uint32_t kBufferedTimeoutSeconds = 5;
constexpr uint32_t kDirectTimeoutSeconds = 10;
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
    if (answer.error == platform::win_error::kDevNotExist) return result::kNoDevice;
    // Only a whole transfer unit gets its own timeout codes; a direct request of 32 KiB that times
    // out reports kSystemFailure.
    if (direct && answer.error == platform::win_error::kSemTimeout && length == kTransferUnitSize) {
      return direction == Direction::kIn ? result::kShortRead : result::kWriteTimeout;
    }
    return result::kSystemFailure;
  }
  if (answer.scsi_status != 0) {
    return ResultCodeOfSenseData(std::span<const uint8_t>(answer.sense.data(), request.sense_info_length));
  }
  // A unit read can succeed and still move fewer bytes, so the returned length is compared too.
  // Other lengths are not compared.
  if (direct && direction == Direction::kIn && length == kTransferUnitSize &&
      answer.data_transfer_length != kTransferUnitSize) {
    return result::kShortRead;
  }
  return result::kSuccess;
}

}  // namespace halvex::devlib
