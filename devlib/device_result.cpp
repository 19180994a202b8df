/*
 * Maps SCSI sense data to result codes by searching a table of key, ASC and ASCQ triples. The
 * buffer form extracts the three bytes and passes them to the triple form, which does the search.
 */
#include "devlib/device_result.h"

namespace halvex::devlib {
namespace {

struct SenseCode {
  uint8_t key, asc, ascq;
  ResultCode code;
};

constexpr SenseCode kSenseCodes[] = {
    {0x0, 0x00, 0x00, result::kCheckWithoutSense},
    {0x2, 0x3A, 0x00, result::kMediumNotPresent},
    {0x5, 0x20, 0x00, result::kInvalidOperationCode},
    {0x5, 0x24, 0x00, result::kInvalidFieldInCdb},
    {0x6, 0x28, 0x00, result::kNotReadyToReadyChange},
    {0x6, 0x3F, 0x0E, result::kReportedLunsChanged},
    {0x7, 0x27, 0x00, result::kWriteProtected},
    {0x9, 0xFF, 0xFF, result::kVendorRetry},
    {0x9, 0x80, 0x00, result::kVendor80},
    {0x9, 0x81, 0x00, result::kVendor81},
    {0x9, 0x84, 0x00, result::kVendor84},
    {0x9, 0x86, 0x00, result::kVendor86},
    {0x9, 0x82, 0x00, result::kVendor82},
    {0x9, 0x83, 0x00, result::kVendor83},
    {0x9, 0x85, 0x00, result::kVendor85},
    {0x9, 0x87, 0x00, result::kBusy87},
    {0x9, 0x88, 0x00, result::kBusy88},
    {0x9, 0x89, 0x00, result::kBusy89},
    {0x9, 0x91, 0x90, result::kResend},
    {0x9, 0x01, 0x01, result::kConfirm},
};

}  // namespace

ResultCode ResultCodeOfSense(uint8_t key, uint8_t asc, uint8_t ascq) {
  // Byte 2 of fixed-format sense carries flags above the key: 0x25 with 24/00 becomes key 5 and
  // gives kInvalidFieldInCdb.
  key &= 0x0F;
  for (const SenseCode& entry : kSenseCodes) {
    // All three values must match, so 6/28/01 ends as kUnknownSense.
    if (entry.key == key && entry.asc == asc && entry.ascq == ascq) return entry.code;
  }
  return result::kUnknownSense;
}

ResultCode ResultCodeOfSenseData(std::span<const uint8_t> sense) {
  // An empty span therefore reads as 0/00/00 and gives kCheckWithoutSense.
  auto at = [&sense](size_t i) -> uint8_t { return i < sense.size() ? sense[i] : 0; };
  return ResultCodeOfSense(at(2), at(12), at(13));
}

}  // namespace halvex::devlib
