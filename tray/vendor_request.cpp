#include "tray/vendor_request.h"

#include "wire/vendor_command.h"

namespace halvex::tray {
namespace {

// The firmware answers switch commands, the query and input reports at once. A user waits on each
// (a key, a click), so an unanswered one must not hold the UI long; it must not be so short either
// that it expires behind one 64 KiB unit in flight, since an expired request makes the storage
// driver reset the whole cable.
constexpr uint32_t kInteractiveTimeoutSeconds = 5;
// As the library asks: fixed-format sense data with key, ASC and ASCQ.
constexpr uint8_t kSenseInfoLength = 24;

platform::PassThroughRequest BaseRequest() {
  platform::PassThroughRequest r;
  r.path_id = 0;
  r.target_id = 1;
  r.lun = 1;
  r.cdb_length = 16;
  r.sense_info_length = kSenseInfoLength;
  r.timeout_seconds = kInteractiveTimeoutSeconds;
  return r;
}

}  // namespace

bool VendorRequestDone(const platform::PassThroughResult& result) {
  // A call that succeeded can carry a check condition: the command failed on the device.
  return result.ok && result.scsi_status == 0;
}

VendorCdb MakeVendorCdb(uint8_t kind, uint8_t selector, uint8_t argument) {
  // The wire helper supplies the frame, including the closing 'K' 'L'; only bytes 2 to 4 are set
  // on top of it.
  VendorCdb cdb = wire::MakeVendorCommandBlock(0xF0, kind);
  cdb[2] = 0xFF;
  cdb[3] = selector;
  cdb[4] = argument;
  return cdb;
}

platform::PassThroughRequest SwitchCommandRequest(uint8_t argument) {
  platform::PassThroughRequest r = BaseRequest();
  r.mode = platform::PassThroughMode::kDirect;
  r.data_in = 0;
  r.data_transfer_length = 0;
  r.cdb = MakeVendorCdb(0x13, 0xAA, argument);
  return r;
}

platform::PassThroughRequest InputReportRequest() {
  // Borrows the direct, no-data setup of a switch command; its block is then replaced whole, with
  // selector 0xCC in place of 0xAA.
  platform::PassThroughRequest r = SwitchCommandRequest(0);
  r.cdb = MakeVendorCdb(0x13, 0xCC, 0);
  return r;
}

platform::PassThroughRequest DeviceQueryRequest() {
  platform::PassThroughRequest r = BaseRequest();
  r.mode = platform::PassThroughMode::kBuffered;
  r.data_in = 1;
  r.data_transfer_length = kQueryReplySize;
  r.cdb = MakeVendorCdb(0x14, 0xAA, kQueryArgument);
  return r;
}

}  // namespace halvex::tray
