// The vendor commands and composite operations of the device object over pass-through.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "devlib/device_object.h"
#include "devlib/tests/device_test_pc.h"

namespace halvex::devlib {
namespace {

using platform::CommandReply;
using platform::PassThroughMode;
using testing::DataReply;
using testing::DevicePc;
using testing::RecordedCommand;
using testing::SenseReply;

// An opened device object on a fresh PC whose cable answers with `answer` after identification.
struct OpenDevice {
  // Opening sends identification commands of its own. Both records are emptied afterwards, so a
  // test can count and index just the commands it causes.
  OpenDevice() {
    device.SetTarget('E', 0, -1, -1);
    EXPECT_TRUE(device.Open(0));
    pc.cable->commands.clear();
    pc.drives().ClearPassThroughModes();
  }
  // Declared before the device, which is built from its environment and must be destroyed first.
  DevicePc pc;
  DeviceObject device{pc.environment()};
};

// A 1024-byte block with a known value in each field that the device object interprets. The marker
// "Int" comes first, and without it the fields are ignored.
std::vector<uint8_t> InformationBlock() {
  std::vector<uint8_t> block(1024, 0);
  std::memcpy(block.data(), "Int", 3);
  block[3] = 0x34, block[4] = 0x12;  // vid 0x1234, little-endian
  block[5] = 0x78, block[6] = 0x56;
  const char* serial = "HX0123456789ABCD";
  // The serial takes every second byte, from offset 61 to 91, with zeros between the characters.
  for (int i = 0; i < 16; ++i) block[61 + 2 * i] = static_cast<uint8_t>(serial[i]);
  // These two values are big-endian, unlike vid and pid: 00 00 10 01 reads as 0x1001, and 80 00 00
  // 02 as 0x80000002.
  block[255] = 0x00, block[256] = 0x00, block[257] = 0x10, block[258] = 0x01;
  block[397] = 0x80, block[398] = 0x00, block[399] = 0x00, block[400] = 0x02;
  block[600] = 0xAB;  // past the interpreted half, still copied out
  return block;
}

// Status byte 17 selects where the block is read from: mode 0 uses sectors 32 and 33, mode 1 the
// two halves of the information sector, and the other modes tried give 0x25. The same sense data
// on the second read becomes 0x13 in mode 0 but 0xA003 in mode 1.
TEST(DeviceCommands, InformationBlockInEachStorageMode) {
  struct Case {
    const char* name;
    uint8_t mode;
    bool fail_second_sector;
    ResultCode code;
    uint8_t op;  // the command that reads the sectors
  };
  const Case cases[] = {
      {"device sectors 32 and 33", 0, false, 0, 0xE1},
      {"information sector halves", 1, false, 0, 0xE0},
      {"not available", 2, false, 0x25, 0},
      {"unknown mode", 7, false, 0x25, 0},
      {"sector 33 fails", 0, true, 0x13, 0xE1},
      {"second half fails with its own code", 1, true, 0xA003, 0xE0},
  };
  for (const Case& c : cases) {
    OpenDevice d;
    d.pc.cable->firmware.info_block = InformationBlock();
    d.pc.cable->firmware.status_block[17] = c.mode;
    if (c.fail_second_sector) {
      d.pc.cable->answer = [&](const RecordedCommand& command) {
        // Recognises the second read of either kind: byte 5 is the low byte of the start sector
        // for 0xE1, and byte 2 is the half for 0xE0. Everything else goes to the normal firmware
        // answer.
        bool second =
            (command.op() == 0xE1 && command.cdb[5] == 33) || (command.op() == 0xE0 && command.cdb[2] == 1);
        return second ? SenseReply(5, 0x24, 0) : d.pc.cable->firmware.Answer(command);
      };
    }
    // Filled with 0xEE to show whether the buffer was written. It must stay so even when only the
    // second read fails, which means that nothing is copied out until both halves have arrived.
    std::vector<uint8_t> out(1024, 0xEE);
    EXPECT_EQ(d.device.ReadInformationBlock(out), c.code) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(d.device.serial(), "HX0123456789ABCD") << c.name;
      EXPECT_EQ(d.device.vid(), 0x1234);
      EXPECT_EQ(d.device.pid(), 0x5678);
      EXPECT_EQ(d.device.info_value_255(), 0x1001u);
      EXPECT_EQ(d.device.info_value_397(), 0x80000002u);
      EXPECT_EQ(out, InformationBlock()) << c.name;
    } else {
      EXPECT_TRUE(d.device.serial().empty()) << c.name;
      EXPECT_EQ(out[0], 0xEE) << c.name;
    }
    // Two reads are expected in the failing rows as well: the first succeeds, the second fails,
    // and neither is repeated.
    size_t reads = 0;
    for (const auto& command : d.pc.cable->commands) reads += command.op() == c.op;
    EXPECT_EQ(reads, c.op == 0 ? 0u : 2u) << c.name;
  }
}

// Without the marker the read itself still succeeds, so a caller must look at the fields, not the
// result code, to learn whether the block was recognised. The call also shows that the output
// buffer is optional.
TEST(DeviceCommands, InformationBlockWithoutIntSetsNothing) {
  OpenDevice d;
  d.pc.cable->firmware.info_block = InformationBlock();
  d.pc.cable->firmware.info_block[0] = 'X';
  EXPECT_EQ(d.device.ReadInformationBlock(), result::kSuccess);
  EXPECT_TRUE(d.device.serial().empty());
  EXPECT_EQ(d.device.vid(), 0);
  EXPECT_EQ(d.device.pid(), 0);
  EXPECT_EQ(d.device.info_value_255(), 0u);
  EXPECT_EQ(d.device.info_value_397(), 0u);
}

// Generation 1 takes all three values from the status block, at bytes 17, 19 and 20, and asks for
// only 20 or 22 bytes of it. Generation 0 has a short command for each call, with a two-byte reply
// for the lun information.
TEST(DeviceCommands, StatusByteAndLunInfoByGeneration) {
  OpenDevice gen1;  // the default firmware is generation 1
  gen1.pc.cable->firmware.status_block[17] = 1;
  gen1.pc.cable->firmware.status_block[19] = 2;
  gen1.pc.cable->firmware.status_block[20] = 3;
  // The starting value 9 matches no expected result, so an output that was never written would
  // show.
  uint8_t mode = 9, index = 9, count = 9;
  EXPECT_EQ(gen1.device.ReadStatusByte(&mode), 0);
  EXPECT_EQ(gen1.device.ReadLunInfo(&index, &count), 0);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(gen1.pc.cable->commands[0].transfer_length, 20u);
  EXPECT_EQ(gen1.pc.cable->commands[1].transfer_length, 22u);

  DevicePc pc;
  // These numbers make the cable identify itself as generation 0, which the assertion on
  // Generation() confirms.
  pc.cable->firmware.SetNumbers("08", "06", "13");
  pc.cable->answer = [](const RecordedCommand& c) {
    if (c.op() == 0xF0 && c.cdb[1] == 0x03) return DataReply({1, 2});
    if (c.op() == 0xD8) return DataReply({5, 0});
    // The commands of identification and opening still need real answers, so a fresh PC with the
    // same numbers supplies them.
    DevicePc reference;
    reference.cable->firmware.SetNumbers("08", "06", "13");
    return reference.cable->firmware.Answer(c);
  };
  DeviceObject gen0(pc.environment());
  gen0.SetTarget('E', 0, -1, -1);
  ASSERT_EQ(gen0.Generation(), 0u);
  ASSERT_TRUE(gen0.Open(0));
  EXPECT_EQ(gen0.ReadStatusByte(&mode), 0);
  EXPECT_EQ(mode, 5);
  EXPECT_EQ(gen0.ReadLunInfo(&index, &count), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(pc.cable->commands.back().transfer_length, 2u);
}

// In mode 2 the result is 1 and the first byte is 0, not 0xEE: this call clears the caller's
// buffer on failure, whereas ReadInformationBlock leaves it alone.
TEST(DeviceCommands, FirstInfoSectorByStorageMode) {
  struct Case {
    uint8_t mode;
    ResultCode code;
    uint8_t first_byte;
  };
  const Case cases[] = {{0, 0, 'I'}, {1, 0, 'I'}, {2, 1, 0}};
  for (const Case& c : cases) {
    OpenDevice d;
    d.pc.cable->firmware.info_block = InformationBlock();
    d.pc.cable->firmware.status_block[17] = c.mode;
    std::vector<uint8_t> sector(512, 0xEE);
    EXPECT_EQ(d.device.ReadFirstInfoSector(sector), c.code) << int(c.mode);
    EXPECT_EQ(sector[0], c.first_byte) << int(c.mode);
  }
  // A failed status read in mode 0 (the cleared output) gives 1 without reading sectors.
  OpenDevice failing;
  failing.pc.cable->answer = [](const RecordedCommand&) { return SenseReply(2, 0x3A, 0); };
  std::vector<uint8_t> sector(512, 0xEE);
  EXPECT_EQ(failing.device.ReadFirstInfoSector(sector), 1);
  EXPECT_EQ(failing.pc.cable->commands.size(), 1u);
  EXPECT_EQ(sector, std::vector<uint8_t>(512, 0));
}

// A failed ReadCapacity sets its output to 0 instead of keeping the old value, which is why last
// is set to 7 before the second call. SetParameter transfers no data, so its direction is kNone.
TEST(DeviceCommands, CapacityPollAndParameter) {
  OpenDevice d;
  uint32_t last = 0;
  EXPECT_EQ(d.device.ReadCapacity(&last), 0);
  EXPECT_EQ(last, 4095u);
  PollReply reply{};
  d.pc.cable->answer = [](const RecordedCommand& c) {
    // PollStatus and SetParameter share the opcode 0xD8 and differ in byte 1, 0 against 1, so this
    // answers the poll and refuses the parameter.
    return c.op() == 0xD8 && c.cdb[1] == 0 ? DataReply({5, 0, 3, 4, 5, 6, 7, 8}) : SenseReply(2, 0x3A, 0);
  };
  EXPECT_EQ(d.device.PollStatus(3, 0x0102, &reply), 0);
  EXPECT_EQ(reply, (PollReply{5, 0, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(d.device.SetParameter(4, 2000), result::kMediumNotPresent);
  EXPECT_EQ(d.pc.cable->commands.back().direction, platform::DataDirection::kNone);
  last = 7;
  EXPECT_EQ(d.device.ReadCapacity(&last), result::kMediumNotPresent);
  EXPECT_EQ(last, 0u);
}

// 32 sectors are 16384 bytes and still go through the buffered mode; one sector more, 16896 bytes,
// switches to the direct mode. The last byte is checked to prove that the larger read arrived
// whole.
TEST(DeviceCommands, BufferedUpToTheDataAreaDirectAbove) {
  OpenDevice d;
  d.pc.cable->answer = [](const RecordedCommand& c) {
    return DataReply(std::vector<uint8_t>(c.transfer_length, 0x5A));
  };
  std::vector<uint8_t> data(16896, 0);
  EXPECT_EQ(d.device.ReadSectors(0, 32, std::span<uint8_t>(data).first(16384)), 0);
  EXPECT_EQ(d.device.ReadSectors(0, 33, data), 0);
  EXPECT_EQ(d.pc.drives().PassThroughModes(),
            (std::vector<PassThroughMode>{PassThroughMode::kBuffered, PassThroughMode::kDirect}));
  EXPECT_EQ(data.back(), 0x5A);
}

// A timeout gives a code by direction, 0xC004 for a read and 0xC005 for a write. A read that
// returns 65024 bytes, one sector short of 65536, counts as a timed-out read although the command
// itself succeeded.
TEST(DeviceCommands, TransferUnitResults) {
  CommandReply timed_out;
  timed_out.outcome = platform::CommandOutcome::kTimedOut;
  CommandReply gone;
  gone.outcome = platform::CommandOutcome::kDeviceGone;
  struct Case {
    const char* name;
    bool write;
    CommandReply reply;
    ResultCode code;
  };
  const Case cases[] = {
      {"full read", false, DataReply(std::vector<uint8_t>(65536, 0x11)), 0},
      {"short read", false, DataReply(std::vector<uint8_t>(65024, 0x11)), 0xC004},
      {"read timed out", false, timed_out, 0xC004},
      {"write timed out", true, timed_out, 0xC005},
      {"write done", true, CommandReply{}, 0},
      {"device gone", false, gone, 2},
      {"busy", true, SenseReply(9, 0x88, 0), 0xB00D},
  };
  for (const Case& c : cases) {
    OpenDevice d;
    d.pc.cable->answer = [&](const RecordedCommand&) { return c.reply; };
    std::vector<uint8_t> unit(65536, 0);
    ResultCode code = c.write ? d.device.WritePacket(unit) : d.device.ReadPacket(unit);
    EXPECT_EQ(code, c.code) << c.name;
    // A unit of 65536 bytes lies far above the buffered limit, so both directions must use the
    // direct mode.
    EXPECT_EQ(d.pc.drives().PassThroughModes().back(), PassThroughMode::kDirect) << c.name;
    const RecordedCommand& sent = d.pc.cable->commands.back();
    EXPECT_EQ(sent.cdb[0], 0xD9) << c.name;
    // A write is measured by the data that reached the cable, a read by the length that was asked
    // for.
    EXPECT_EQ(c.write ? sent.out.size() : sent.transfer_length, 65536u) << c.name;
  }
}

// The caller's buffer sets the limit, whatever the device sends: 70000 bytes are offered to a
// 12-byte buffer and to a 65536-byte unit. One answer function serves several calls until the next
// assignment replaces it.
TEST(DeviceCommands, RepliesLongerOrShorterThanAsked) {
  OpenDevice d;
  // Longer: only what was asked arrives (the sanitizer builds catch any write past the buffers).
  d.pc.cable->answer = [](const RecordedCommand&) { return DataReply(std::vector<uint8_t>(70000, 0x77)); };
  std::array<uint8_t, 12> small{};
  EXPECT_EQ(d.device.ReadStatusBlock(small), 0);
  EXPECT_EQ(small[11], 0x77);
  std::vector<uint8_t> unit(65536, 0);
  EXPECT_EQ(d.device.ReadPacket(unit), 0);
  // A reply that claims more than it carries.
  d.pc.cable->answer = [](const RecordedCommand&) {
    CommandReply reply = DataReply({1, 2});
    // Two bytes arrive under a claim of 65536. The read must fail as a short one, so the claimed
    // count alone does not decide.
    reply.transferred = 65536;
    return reply;
  };
  EXPECT_EQ(d.device.ReadPacket(unit), 0xC004);
  // Shorter: the rest of a buffered reply reads as zero.
  d.pc.cable->answer = [](const RecordedCommand&) { return DataReply({9, 9}); };
  std::array<uint8_t, 64> block;
  // With 0xEE in place beforehand, the zeros after the two reply bytes prove that the rest was
  // overwritten and not just left alone.
  block.fill(0xEE);
  EXPECT_EQ(d.device.ReadStatusBlock(block), 0);
  EXPECT_EQ(block[1], 9);
  EXPECT_EQ(block[2], 0);
  EXPECT_EQ(block[63], 0);
  // A failed command leaves the caller's buffer untouched.
  d.pc.cable->answer = [](const RecordedCommand&) { return SenseReply(9, 0x80, 0); };
  block.fill(0xEE);
  EXPECT_EQ(d.device.ReadStatusBlock(block), result::kVendor80);
  EXPECT_EQ(block[0], 0xEE);
}

// Marks each sector with its own number, low byte first and high byte second, so a test can tell
// which sector it received. Sector 1000 (0x03E8) starts with E8 03.
void WriteImage(DevicePc& pc, uint32_t sectors) {
  std::ofstream image(pc.pc->HostPath("C:\\Program Files\\Halvex\\Tavrin.ISO"), std::ios::binary);
  for (uint32_t s = 0; s < sectors; ++s) {
    std::vector<char> sector(512, static_cast<char>(s & 0xFF));
    sector[1] = static_cast<char>(s >> 8);
    image.write(sector.data(), 512);
  }
}

// 300 sectors from 1000 split into 128, 128 and 44. The image ends before sector 1200, so the
// second command carries 72 real sectors (1128 to 1199) and 56 of zeros, and the third nothing but
// zeros.
TEST(DeviceCommands, ServeIsoRangeInCommandsOfAtMost128Sectors) {
  OpenDevice d;
  WriteImage(d.pc, 1200);  // the range runs past the end of the image
  d.device.ServeIsoRange(300, 1000);
  const auto& sent = d.pc.cable->commands;
  // ASSERT, because the loop below indexes three commands.
  ASSERT_EQ(sent.size(), 3u);
  const uint32_t counts[] = {128, 128, 44};
  uint32_t sector = 1000;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].cdb[0], 0xF0);
    EXPECT_EQ(sent[i].cdb[1], 0x10);
    // The sector count is big-endian in bytes 7 and 8, so 44 is sent as 00 2C.
    EXPECT_EQ(sent[i].cdb[7] << 8 | sent[i].cdb[8], static_cast<int>(counts[i]));
    ASSERT_EQ(sent[i].out.size(), counts[i] * 512);
    for (uint32_t k = 0; k < counts[i]; ++k, ++sector) {
      const uint8_t* data = &sent[i].out[k * 512];
      if (sector < 1200) {
        EXPECT_EQ(data[0], sector & 0xFF);
        EXPECT_EQ(data[1], sector >> 8);
      } else {
        EXPECT_EQ(data[0] | data[1] | data[511], 0) << "sector " << sector;
      }
    }
  }
  // One wait of 100 is recorded for the whole range, not one per command.
  EXPECT_EQ(d.pc.clock().Waits(), std::vector<uint32_t>{100});
  EXPECT_EQ(d.device.iso_path(), "C:\\Program Files\\Halvex\\Tavrin.ISO");
}

// No image exists on this PC, yet the command is still sent with 3 * 512 = 1536 zero bytes and
// succeeds. A missing image is therefore not visible in the result code; only a failed command is.
TEST(DeviceCommands, MissingImageSendsZeros) {
  OpenDevice d;
  EXPECT_EQ(d.device.WriteIsoSectors(5, 3), 0);
  ASSERT_EQ(d.pc.cable->commands.size(), 1u);
  EXPECT_EQ(d.pc.cable->commands[0].out, std::vector<uint8_t>(1536, 0));
  d.pc.cable->answer = [](const RecordedCommand&) { return SenseReply(9, 0x87, 0); };
  EXPECT_EQ(d.device.WriteIsoSectors(5, 3), 1) << "any failure is 1";
}

// The resolver counts its calls. The test creates no file at the path it returns, so the path is
// kept after the first write even though there is no image to read.
TEST(DeviceCommands, IsoPathIsResolvedOnceAndKept) {
  DevicePc pc;
  int resolved = 0;
  DeviceEnvironment environment = pc.environment();
  environment.resolve_iso_path = [&resolved] {
    ++resolved;
    return std::string("C:\\images\\disc.iso");
  };
  DeviceObject device(environment);
  device.SetTarget('E', 0, -1, -1);
  ASSERT_TRUE(device.Open(0));
  device.WriteIsoSectors(0, 1);
  device.WriteIsoSectors(1, 1);
  EXPECT_EQ(resolved, 1);
  EXPECT_EQ(device.iso_path(), "C:\\images\\disc.iso");
}

}  // namespace
}  // namespace halvex::devlib

namespace halvex::devlib {
namespace {

// Creates the parent folders first, since a stream does not make them. The temporary stream closes
// at the end of the statement, so the content is on disk before the next step.
void WriteFile(DevicePc& pc, const std::string& path, const std::string& content) {
  std::filesystem::create_directories(pc.pc->HostPath(path).parent_path());
  std::ofstream(pc.pc->HostPath(path), std::ios::binary) << content;
}

// The first row resolves a relative name against the library's folder. In the second the named
// image is missing, but app.exe exists and keeps the manifest usable, so the image path is empty
// and zeros are sent instead of the default image.
TEST(DeviceCommands, DiscImageNamedByTheManifest) {
  const std::string folder = "C:\\Program Files\\Halvex\\";
  struct Case {
    const char* name;
    const char* iso_value;
    uint8_t expected;
  };
  const Case cases[] = {
      {"relative image below the library folder", "images\\disc.iso", 'M'},
      {"missing image beside an existing host application", "missing.iso", 0},
  };
  for (const Case& c : cases) {
    OpenDevice d;
    // The fill letter identifies the source: 'T' is the default image, 'M' the one the manifest
    // names. The default is present in both rows, so a wrong fallback to it would be seen.
    WriteFile(d.pc, folder + "Tavrin.ISO", std::string(512, 'T'));
    WriteFile(d.pc, folder + "images\\disc.iso", std::string(512, 'M'));
    WriteFile(d.pc, folder + "app.exe", "MZ");
    WriteFile(
        d.pc, folder + "QuboManifest.xml",
        std::string("<CustomSetup><HostAutoStartedApp>app.exe</HostAutoStartedApp><ClientISOFilePath>") +
            c.iso_value + "</ClientISOFilePath></CustomSetup>");
    EXPECT_EQ(d.device.WriteIsoSectors(0, 1), 0) << c.name;
    ASSERT_EQ(d.pc.cable->commands.size(), 1u);
    EXPECT_EQ(d.pc.cable->commands[0].out[0], c.expected) << c.name;
  }
}

}  // namespace
}  // namespace halvex::devlib
