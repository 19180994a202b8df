/*
 * Builds the pass-through requests in layers: a common base fixes the address, block length and
 * timeout, each request then adds its transfer mode and data size, and one helper fills in the
 * command block. Nothing is sent here; the caller gets a complete request by value.
 */
#include "tray/vendor_request.h"

#include "wire/vendor_command.h"

namespace halvex::tray {
namespace {

platform::PassThroughRequest BaseRequest() {
  platform::PassThroughRequest r;
  r.path_id = 0;
  r.target_id = 1;
  r.lun = 1;
  r.cdb_length = 16;
  r.sense_info_length = 0;
  r.timeout_seconds = 10;
  return r;
}

}  // namespace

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
