// Golden command blocks and request fields of the tray program's vendor requests.
#include <gtest/gtest.h>

#include "tray/vendor_request.h"

namespace halvex::tray {
namespace {

using Cdb = std::array<uint8_t, 16>;

TEST(VendorRequest, SwitchCommandsAreDirectRequestsWithoutData) {
  for (uint8_t argument : {1, 2, 4, 16, 32, 64}) {
    platform::PassThroughRequest r = SwitchCommandRequest(argument);
    EXPECT_EQ(r.cdb, (Cdb{0xF0, 0x13, 0xFF, 0xAA, argument, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4B, 0x4C}));
    EXPECT_EQ(r.mode, platform::PassThroughMode::kDirect);
    EXPECT_EQ(r.data_in, 0);
    EXPECT_EQ(r.data_transfer_length, 0u);
    EXPECT_EQ(r.target_id, 1);
    EXPECT_EQ(r.lun, 1);
    EXPECT_EQ(r.path_id, 0);
    EXPECT_EQ(r.cdb_length, 16);
    EXPECT_EQ(r.sense_info_length, 24);
    EXPECT_EQ(r.timeout_seconds, 5u);
  }
}

TEST(VendorRequest, DeviceQueryReadsEightBytesBuffered) {
  platform::PassThroughRequest r = DeviceQueryRequest();
  EXPECT_EQ(r.cdb, (Cdb{0xF0, 0x14, 0xFF, 0xAA, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4B, 0x4C}));
  EXPECT_EQ(r.mode, platform::PassThroughMode::kBuffered);
  EXPECT_EQ(r.data_in, 1);
  EXPECT_EQ(r.data_transfer_length, 8u);
  EXPECT_EQ(r.target_id, 1);
  EXPECT_EQ(r.lun, 1);
  EXPECT_EQ(r.timeout_seconds, 5u);
}

}  // namespace
}  // namespace halvex::tray
