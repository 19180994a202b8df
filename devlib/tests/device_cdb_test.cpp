// Golden bytes of every command block of the cable's command set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devlib/device_cdb.h"

namespace halvex::devlib {
namespace {

// Prints only the first block.length bytes, so comparing the text also checks the length: six
// bytes for TestUnitReady, sixteen for the others.
std::string Hex(const Cdb& block) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < block.length; ++i) {
    if (i) text += ' ';
    text += digits[block.bytes[i] >> 4];
    text += digits[block.bytes[i] & 15];
  }
  return text;
}

// Numbers inside a command block are big-endian, so the offer 0x0132 appears as 01 32 and the
// count 300 (0x012C) as 01 2C. ReadSectors carries its start in bytes 2 to 5 and its count in
// bytes 7 and 8; the arguments use a different value for each byte, so a swapped order shows.
TEST(DeviceCdb, GoldenBytes) {
  struct Case {
    const char* name;
    Cdb block;
    const char* bytes;
  };
  // Commands that depend on the generation appear once for each form. From generation 1
  // ReadStatusByte sends the same block as ReadStatusBlock, and AbortTransfer differs only in byte
  // 1.
  const std::vector<Case> cases = {
      {"TestUnitReady", cdb::TestUnitReady(), "00 00 00 00 00 00"},
      {"Inquiry", cdb::Inquiry(16), "12 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00"},
      {"ReadCapacity", cdb::ReadCapacity(), "25 00 00 00 00 00 00 00 00 00 00 00 00 00 4B 4C"},
      {"ReadStatusBlock", cdb::ReadStatusBlock(), "F0 00 00 00 00 00 00 00 00 00 00 00 00 00 4B 4C"},
      {"ReadStatusByte gen 0", cdb::ReadStatusByte(0), "D8 00 01 00 00 00 00 00 00 00 00 00 00 00 4B 4C"},
      {"ReadStatusByte gen 1", cdb::ReadStatusByte(1), "F0 00 00 00 00 00 00 00 00 00 00 00 00 00 4B 4C"},
      {"ReadLunInfo gen 0", cdb::ReadLunInfo(0), "F0 03 00 00 00 00 00 00 00 00 00 00 00 00 4B 4C"},
      {"ReadLunInfo gen 2", cdb::ReadLunInfo(2), "F0 00 00 00 00 00 00 00 00 00 00 00 00 00 4B 4C"},
      {"PollStatus 3 offer 0x0132", cdb::PollStatus(3, 0x0132),
       "D8 00 03 01 32 00 00 00 00 00 00 00 00 00 4B 4C"},
      {"SetParameter 4 0x07D0", cdb::SetParameter(4, 0x07D0),
       "D8 01 04 07 D0 00 00 00 00 00 00 00 00 00 4B 4C"},
      {"AbortTransfer gen 0", cdb::AbortTransfer(0), "D8 00 0B 00 00 00 00 00 00 00 00 00 00 00 4B 4C"},
      {"AbortTransfer gen 1", cdb::AbortTransfer(1), "D8 01 0B 00 00 00 00 00 00 00 00 00 00 00 4B 4C"},
      {"ReadPacket", cdb::ReadPacket(), "D9 28 64 00 00 00 00 00 00 00 00 00 00 00 4B 4C"},
      {"WritePacket", cdb::WritePacket(), "D9 2A FF 00 00 00 00 00 00 00 00 00 00 00 4B 4C"},
      {"ReadInfoSector 1", cdb::ReadInfoSector(1), "E0 11 01 00 00 00 00 00 00 00 00 00 00 00 4B 4C"},
      {"ReadSectors", cdb::ReadSectors(0x01020304, 0x0506),
       "E1 03 01 02 03 04 00 05 06 00 00 00 00 00 4B 4C"},
      {"WriteIsoSectors 300", cdb::WriteIsoSectors(300), "F0 10 00 00 00 00 00 01 2C 00 00 00 00 00 4B 4C"},
  };
  // EXPECT rather than ASSERT lets one run report every row that differs, each under its name.
  for (const Case& c : cases) EXPECT_EQ(Hex(c.block), c.bytes) << c.name;
}

}  // namespace
}  // namespace halvex::devlib
