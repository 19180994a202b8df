// The system's own pass-through structures as the win32 backend fills them, and the unbuffered files.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/tests/virtual_pc_fixture.h"
#include "platform/win32/win32_drives.h"

namespace halvex::platform {
namespace {

// The mode picks the values the tests later look for in the native header: kDirect gives 0xFF for
// path, target and LUN and a 10 second timeout, any other mode gives 0 and 5 seconds.
PassThroughRequest Request(PassThroughMode mode, uint8_t data_in, uint32_t length) {
  PassThroughRequest request;
  request.mode = mode;
  request.path_id = request.target_id = request.lun = mode == PassThroughMode::kDirect ? 0xFF : 0;
  request.cdb_length = 16;
  request.sense_info_length = 24;
  request.data_in = data_in;
  request.data_transfer_length = length;
  request.timeout_seconds = mode == PassThroughMode::kDirect ? 10 : 5;
  // Marks at both ends of the 16-byte command: the buffered test reads back bytes 0 and 15, so a
  // copy that stops short shows up.
  request.cdb[0] = 0xF0;
  request.cdb[14] = 'K';
  request.cdb[15] = 'L';
  return request;
}

TEST(Win32Drives, BufferedBlockInTheSystemStructure) {
  auto block = std::make_unique<NativeBufferedBlock>();
  DWORD input = 0, output = 0;
  FillNativeBuffered(Request(PassThroughMode::kBuffered, SCSI_IOCTL_DATA_IN, 64), {}, block.get(), &input,
                     &output);
  const SCSI_PASS_THROUGH& h = block->header;
  EXPECT_EQ(h.Length, sizeof(SCSI_PASS_THROUGH));
  // The OR is 0 only if all three address bytes are 0.
  EXPECT_EQ(h.PathId | h.TargetId | h.Lun, 0);
  EXPECT_EQ(h.CdbLength, 16);
  EXPECT_EQ(h.SenseInfoLength, 24);
  EXPECT_EQ(h.DataIn, SCSI_IOCTL_DATA_IN);
  EXPECT_EQ(h.DataTransferLength, 64u);
  EXPECT_EQ(h.TimeOutValue, 5u);
  // Both offsets count from the start of the block, header included. The sense area must begin
  // past the header and the data past the 24 sense bytes, or the regions would overwrite each
  // other.
  EXPECT_EQ(h.DataBufferOffset, offsetof(NativeBufferedBlock, data));
  EXPECT_EQ(h.SenseInfoOffset, offsetof(NativeBufferedBlock, sense));
  EXPECT_GE(h.SenseInfoOffset, sizeof(SCSI_PASS_THROUGH));
  EXPECT_GE(h.DataBufferOffset, h.SenseInfoOffset + 24);
  EXPECT_EQ(h.Cdb[0], 0xF0);
  EXPECT_EQ(h.Cdb[15], 'L');
  // Reading from the device sends the header alone; the output size must reach through the data
  // area to its 64th byte.
  EXPECT_EQ(input, sizeof(SCSI_PASS_THROUGH));
  EXPECT_EQ(output, offsetof(NativeBufferedBlock, data) + 64);
  EXPECT_EQ(sizeof(block->data), 16384u);

  // Writing turns the sizes round: the payload is copied into the block, so the input size now
  // runs to the end of its 3 bytes.
  const uint8_t out[3] = {1, 2, 3};
  FillNativeBuffered(Request(PassThroughMode::kBuffered, SCSI_IOCTL_DATA_OUT, 3), out, block.get(), &input,
                     &output);
  EXPECT_EQ(input, offsetof(NativeBufferedBlock, data) + 3);
  EXPECT_EQ(block->data[2], 3);
}

TEST(Win32Drives, DirectBlockInTheSystemStructure) {
  NativeDirectBlock block{};
  DWORD size = 0;
  // Four times the 16384 bytes a buffered block holds. The direct block carries only a pointer to
  // this memory, so the size reported below is the block's own, without the 65536 bytes.
  std::vector<uint8_t> unit(65536);
  FillNativeDirect(Request(PassThroughMode::kDirect, SCSI_IOCTL_DATA_OUT, 65536), unit.data(), &block, &size);
  const SCSI_PASS_THROUGH_DIRECT& h = block.header;
  EXPECT_EQ(h.Length, sizeof(SCSI_PASS_THROUGH_DIRECT));
  EXPECT_EQ(h.PathId, 0xFF);
  EXPECT_EQ(h.TargetId, 0xFF);
  EXPECT_EQ(h.Lun, 0xFF);
  EXPECT_EQ(h.DataIn, SCSI_IOCTL_DATA_OUT);
  EXPECT_EQ(h.DataTransferLength, 65536u);
  EXPECT_EQ(h.TimeOutValue, 10u);
  EXPECT_EQ(h.DataBuffer, unit.data());
  EXPECT_EQ(h.SenseInfoOffset, offsetof(NativeDirectBlock, sense));
  EXPECT_EQ(size, sizeof(NativeDirectBlock));
}

TEST(Win32Drives, UnbufferedFileRoundTrip) {
  testing::TempFolder folder("win32-drives");
  Win32Drives drives;
  // Bit 0 stands for A:, so bit 2 is C:.
  EXPECT_NE(drives.LogicalDriveMask() & (1u << 2), 0u) << "C: exists";
  std::string path = folder.path().string() + "\\Open.bin";
  uint32_t error = 0;
  auto file = drives.OpenUnbuffered(path, UnbufferedOpen::kCreateAlways, &error);
  ASSERT_NE(file, nullptr) << error;
  // Unbuffered transfers work in whole sectors, hence lengths and offsets that are multiples of
  // 512 throughout.
  SectorBuffer data(1024);
  std::memset(data.data(), 0x5A, 1024);
  uint32_t moved = 0;
  ASSERT_TRUE(file->Seek(0, &error));
  ASSERT_TRUE(file->Write(data.data(), 1024, &moved, &error));
  EXPECT_TRUE(file->Flush());
  SectorBuffer back(512);
  // Starts at the second of the two 512-byte sectors written, so the read also shows that Seek
  // moves the position.
  ASSERT_TRUE(file->Seek(512, &error));
  ASSERT_TRUE(file->Read(back.data(), 512, &moved, &error));
  EXPECT_EQ(moved, 512u);
  EXPECT_EQ(back.data()[0], 0x5A);
  EXPECT_EQ(
      drives.OpenUnbuffered(folder.path().string() + "\\missing.bin", UnbufferedOpen::kExisting, &error),
      nullptr);
  EXPECT_EQ(error, win_error::kFileNotFound);

  // Not shared: a second opener (an indexer, a scanner) is kept out while the channel holds it.
  EXPECT_EQ(drives.OpenUnbuffered(path, UnbufferedOpen::kOpenAlways, &error), nullptr);
  EXPECT_EQ(error, win_error::kSharingViolation);
  // The handle has to be closed first, or this reopening would meet the same sharing violation.
  file.reset();
  // Opened again without truncation: the firmware's sectors keep their place and content.
  file = drives.OpenUnbuffered(path, UnbufferedOpen::kOpenAlways, &error);
  ASSERT_NE(file, nullptr) << error;
  ASSERT_TRUE(file->Seek(0, &error));
  ASSERT_TRUE(file->Read(back.data(), 512, &moved, &error));
  EXPECT_EQ(back.data()[0], 0x5A);
  file.reset();
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // the folder's removal may delete it
}

TEST(Win32Drives, ThreadErrorModeAndDrivesThatCannotBeAsked) {
  Win32Drives drives;
  // Each call returns the mode it replaces, so the second one restores the old mode and also
  // proves that the first took effect.
  const uint32_t before = drives.SetThreadErrorMode(kFailCriticalErrors);
  EXPECT_EQ(drives.SetThreadErrorMode(before), kFailCriticalErrors);
  // A letter with no drive: no property, no watch, no sector size.
  char missing = 0;
  // Goes from Z: (bit 25) down to D: and stops at the first clear bit. With every letter taken,
  // missing stays 0 and the assertion ends the test.
  for (char letter = 'Z'; letter > 'C' && !missing; --letter) {
    if (!(drives.LogicalDriveMask() & (1u << (letter - 'A')))) missing = letter;
  }
  ASSERT_NE(missing, 0);
  StorageProperty property;
  // Starts at 0 so that a nonzero value afterwards can only come from the failed query.
  uint32_t error = 0;
  EXPECT_FALSE(drives.QueryStorageProperty(missing, &property, &error));
  EXPECT_NE(error, 0u);
  EXPECT_EQ(drives.WatchRemoval(missing, {}), nullptr);
  EXPECT_EQ(drives.BytesPerSector(missing), 0u);
}

}  // namespace
}  // namespace halvex::platform
