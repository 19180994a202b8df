#include <gtest/gtest.h>

#include "devlib/device_pass_through.h"
#include "platform/files.h"

namespace halvex::devlib {
namespace {

using platform::PassThroughMode;
using platform::PassThroughResult;
namespace win_error = platform::win_error;

TEST(DevicePassThrough, RequestFieldsOfBufferedAndDirect) {
  Cdb block = cdb::ReadStatusBlock();
  auto buffered = MakePassThroughRequest(block, Direction::kIn, 16384);
  EXPECT_EQ(buffered.mode, PassThroughMode::kBuffered);
  EXPECT_EQ(buffered.path_id | buffered.target_id | buffered.lun, 0);
  EXPECT_EQ(buffered.cdb_length, 16);
  EXPECT_EQ(buffered.sense_info_length, 24);
  EXPECT_EQ(buffered.data_in, 1);
  EXPECT_EQ(buffered.data_transfer_length, 16384u);
  EXPECT_EQ(buffered.timeout_seconds, 5u);
  EXPECT_EQ(buffered.cdb, block.bytes);

  auto direct = MakePassThroughRequest(cdb::WritePacket(), Direction::kOut, 16896);
  EXPECT_EQ(direct.mode, PassThroughMode::kDirect);
  EXPECT_EQ(direct.path_id, 0xFF);
  EXPECT_EQ(direct.target_id, 0xFF);
  EXPECT_EQ(direct.lun, 0xFF);
  EXPECT_EQ(direct.sense_info_length, 24);
  EXPECT_EQ(direct.data_in, 0);
  EXPECT_EQ(direct.timeout_seconds, 20u);

  EXPECT_EQ(MakePassThroughRequest(cdb::TestUnitReady(), Direction::kIn, 0).cdb_length, 6);
}

TEST(DevicePassThrough, ResultCodesOfAnswers) {
  auto failed = [](uint32_t error) {
    PassThroughResult r;
    r.error = error;
    return r;
  };
  auto done = [](uint32_t moved, uint8_t status = 0) {
    PassThroughResult r;
    r.ok = true;
    r.scsi_status = status;
    r.data_transfer_length = moved;
    return r;
  };
  PassThroughResult check = done(0, 2);
  check.sense[2] = 9;
  check.sense[12] = 0x87;
  struct Case {
    const char* name;
    uint32_t length;
    Direction direction;
    PassThroughResult answer;
    ResultCode code;
  };
  const Case cases[] = {
      {"device gone, buffered", 8, Direction::kIn, failed(win_error::kDevNotExist), 2},
      {"device gone, direct", 65536, Direction::kOut, failed(win_error::kDevNotExist), 2},
      {"other failure, buffered", 8, Direction::kIn, failed(win_error::kNotSupported), 1},
      // A short command that times out finds a device that is gone (the storage port resets it).
      {"buffered time-out is no transfer time-out", 512, Direction::kIn, failed(win_error::kSemTimeout), 2},
      {"64 KiB read timed out", 65536, Direction::kIn, failed(win_error::kSemTimeout), 0xC004},
      {"64 KiB write timed out", 65536, Direction::kOut, failed(win_error::kSemTimeout), 0xC005},
      {"direct time-out of another length", 32768, Direction::kIn, failed(win_error::kSemTimeout), 2},
      {"other direct failure", 65536, Direction::kIn, failed(win_error::kInvalidParameter), 1},
      {"check condition, buffered", 8, Direction::kIn, check, 0xB00C},
      {"check condition, direct", 65536, Direction::kOut, check, 0xB00C},
      {"short 64 KiB read", 65536, Direction::kIn, done(65024), 0xC004},
      {"full 64 KiB read", 65536, Direction::kIn, done(65536), 0},
      {"short 64 KiB write is not checked", 65536, Direction::kOut, done(65024), 0},
      {"short direct read of another length", 32768, Direction::kIn, done(512), 0},
      {"short buffered read", 64, Direction::kIn, done(12), 0},
  };
  for (const Case& c : cases) {
    Cdb block = cdb::ReadPacket();
    auto request = MakePassThroughRequest(block, c.direction, c.length);
    EXPECT_EQ(ResultOfPassThrough(request, c.answer, c.direction, c.length), c.code) << c.name;
  }
}

}  // namespace
}  // namespace halvex::devlib
