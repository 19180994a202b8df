// Construction, SetTarget of the three layers and chip identification.
#include <gtest/gtest.h>

#include "devlib/device_object.h"
#include "devlib/tests/device_test_pc.h"

namespace halvex::devlib {
namespace {

using platform::CommandReply;
using platform::DriveType;
using platform::UnitKind;
using testing::DevicePc;
using testing::DevicePcOptions;
using testing::MakeUnit;
using testing::RecordedCommand;

// The size test comes before the byte comparisons, so a command of zero or one byte is skipped
// without reading past its end. The whole condition is a bool and adds 0 or 1 to the count.
size_t CountOf(const std::vector<RecordedCommand>& commands, uint8_t op, uint8_t sub) {
  size_t n = 0;
  for (const RecordedCommand& c : commands) n += c.cdb.size() > 1 && c.cdb[0] == op && c.cdb[1] == sub;
  return n;
}

TEST(DeviceTransport, ChosenPerDriveByTheRawOpen) {
  struct Case {
    const char* name;
    platform::SystemVersion version;
    bool raw_access;
    bool aspi, nt6, pass_through;
  };
  // Platform ids as Windows numbers them: the check that the library's names mean those numbers.
  const Case cases[] = {
      {"NT 10 with raw access", {true, 2, 10, 0}, true, false, true, true},
      {"NT 5 without raw access", {true, 2, 5, 1}, false, false, false, false},
      // A standard user on current Windows: the raw open is refused, the file channel carries the link.
      {"NT 10 without raw access", {true, 2, 10, 0}, false, false, true, false},
      {"NT 11 reports major 10 too", {true, 2, 10, 22000}, false, false, true, false},
      {"NT 6 without raw access", {true, 2, 6, 1}, false, false, true, false},
      {"NT 5 with raw access", {true, 2, 5, 1}, true, false, false, true},
      {"failed version query without raw access", {false, 2, 10, 0}, false, false, false, false},
      {"Windows 9x", {true, 1, 4, 10}, false, true, false, false},
      {"Win32s", {true, 0, 3, 10}, false, true, false, false},
  };
  for (const Case& c : cases) {
    DevicePc pc(DevicePcOptions{c.raw_access, c.version, {}, nullptr});
    pc.cable->answer_file_commands = true;
    ScsiTarget target(pc.environment());
    EXPECT_EQ(target.use_aspi(), c.aspi) << c.name;
    EXPECT_EQ(target.nt6(), c.nt6) << c.name;
    EXPECT_EQ(target.letter(0), 0) << c.name;
    EXPECT_EQ(target.aspi_address(1), -1) << c.name;
    target.SetTarget('E', 0, -1, -1);
    EXPECT_TRUE(target.Open(0)) << c.name;
    EXPECT_EQ(target.pass_through(), c.pass_through) << c.name;
    EXPECT_EQ(target.has_engine(), !c.pass_through) << c.name;
    EXPECT_EQ(target.open_error(), c.raw_access || c.aspi ? 0u : platform::win_error::kAccessDenied)
        << c.name;
  }
}

TEST(DeviceIdentify, LinkChipIsIdentifiedOnOneHandle) {
  DevicePc pc;
  DeviceObject device(pc.environment());
  device.SetTarget('E', 0, -1, -1);
  EXPECT_TRUE(device.IsLinkChip());
  EXPECT_EQ(device.ChipId(), kLinkChipId);
  EXPECT_EQ(device.chip_sub_id(), kLinkChipId);
  EXPECT_EQ(device.revision(), 0x0102);
  EXPECT_EQ(device.version_numbers(), (std::array<uint8_t, 3>{8, 8, 22}));
  EXPECT_EQ(device.chip_record()[3], 0x17);
  EXPECT_EQ(device.Generation(), 1u);
  // Each read-write open of a FAT volume flushes it: the identification's handle serves on.
  EXPECT_TRUE(device.handle_open(0));
  EXPECT_EQ(device.TestUnitReady(), result::kSuccess);
  ASSERT_TRUE(device.Open(0));
  device.CloseHandles();
  // A closed handle makes every command fail as "no device" until Open.
  EXPECT_EQ(device.TestUnitReady(), result::kNoDevice);
  ASSERT_TRUE(device.Open(0));
  EXPECT_EQ(device.TestUnitReady(), result::kSuccess);
}

// The generation depends on the three numbers taken together: 09 03 01 gives 2 while 09 03 02
// gives 0. A pair that is not a number, such as "x8", also gives 0. The chip still counts as the
// link chip in each row, because SetNumbers writes the same model code whatever the digits are.
TEST(DeviceIdentify, GenerationFromTheChipRecordNumbers) {
  struct Case {
    const char *a, *b, *c;
    uint32_t generation;
  };
  const Case cases[] = {{"08", "06", "13", 0},
                        {"08", "08", "22", 1},
                        {"09", "03", "01", 2},
                        {"09", "03", "02", 0},
                        {"x8", "08", "22", 0}};
  for (const Case& c : cases) {
    DevicePc pc;
    pc.cable->firmware.SetNumbers(c.a, c.b, c.c);
    DeviceObject device(pc.environment());
    device.SetTarget('E', 0, -1, -1);
    EXPECT_EQ(device.Generation(), c.generation) << c.a << c.b << c.c;
    EXPECT_TRUE(device.IsLinkChip());
  }
}

TEST(DeviceIdentify, ForeignOrSilentChipsAreNotTheLinkChip) {
  DevicePc pc;
  pc.cable->firmware.SetModel(0x00008318);
  DeviceObject other(pc.environment());
  other.SetTarget('E', 0, -1, -1);
  EXPECT_FALSE(other.IsLinkChip());
  EXPECT_EQ(other.revision(), 0x0102);  // the record itself was read

  // A stick of another maker refuses the vendor command: nothing is identified.
  DevicePc stick_pc(DevicePcOptions{
      true, {true, platform::kWindowsNt, 10, 0}, {{'G', DriveType::kRemovable, 16384, "Kingston"}}, nullptr});
  DeviceObject stick(stick_pc.environment());
  stick.SetTarget('G', 0, -1, -1);
  EXPECT_EQ(stick.ChipId(), 0u);
  EXPECT_EQ(stick.chip_record(), ChipRecord{});

  // No drive at the letter: nothing happens.
  DeviceObject none(stick_pc.environment());
  none.SetTarget('R', 0, -1, -1);
  EXPECT_EQ(none.ChipId(), 0u);
  EXPECT_FALSE(none.handle_open(0));
}

// ReadChipCode repeats its command once when the sense is 9/FF/FF, and the second answer is final
// even if it asks for a retry again. Empty sense and other sense codes end the call after one
// command.
TEST(DeviceIdentify, ChipCodeIsAskedOnceMoreOnRetrySense) {
  struct Case {
    const char* name;
    std::vector<CommandReply> replies;
    ResultCode code;
    size_t commands;
  };
  DevicePc probe;
  // The probe PC exists to supply the default firmware bytes; the good reply carries the first 12
  // of them, the length of a chip record.
  CommandReply good = testing::DataReply(
      {probe.cable->firmware.status_block.begin(), probe.cable->firmware.status_block.begin() + 12});
  const Case cases[] = {
      {"retry succeeds", {testing::SenseReply(9, 0xFF, 0xFF), good}, result::kSuccess, 2},
      {"retry fails again",
       {testing::SenseReply(9, 0xFF, 0xFF), testing::SenseReply(9, 0xFF, 0xFF)},
       result::kVendorRetry,
       2},
      {"empty sense", {testing::SenseReply(0, 0, 0)}, result::kChipCodeEmptySense, 1},
      {"other sense is not retried", {testing::SenseReply(9, 0x87, 0)}, result::kBusy87, 1},
  };
  for (const Case& c : cases) {
    DevicePc pc;
    size_t next = 0;
    pc.cable->answer = [&](const RecordedCommand&) {
      // The index stops at the last scripted reply. A surplus command therefore gets an answer and
      // shows up in the command count, instead of reading past the end of the vector.
      return c.replies[std::min(next++, c.replies.size() - 1)];
    };
    ChipDevice chip(pc.environment());
    // The base layer's SetTarget is named explicitly so that chip identification does not run
    // first. It would use up scripted replies and disturb the exact command count below.
    chip.ScsiTarget::SetTarget('E', 0, -1, -1);
    ASSERT_TRUE(chip.Open(0));
    ChipRecord record{};
    EXPECT_EQ(chip.ReadChipCode(&record), c.code) << c.name;
    EXPECT_EQ(pc.cable->commands.size(), c.commands) << c.name;
    // Byte 3 is the low byte of the model code 0x00008317. On failure the record must still hold
    // the zeros it was initialised with.
    EXPECT_EQ(record[3], c.code == result::kSuccess ? 0x17 : 0) << c.name;
  }
}

TEST(DeviceIdentify, GenericRemovableIsNotIdentifiedAndKeepsItsHandle) {
  DevicePc pc;
  pc.cable->firmware.vendor = "Generic ";
  DeviceObject device(pc.environment());
  device.SetTarget('E', 0, -1, -1);
  EXPECT_EQ(device.ChipId(), 0u);
  EXPECT_EQ(device.Generation(), 0u);
  EXPECT_TRUE(device.handle_open(0));
  EXPECT_EQ(CountOf(pc.cable->commands, 0xF0, 0x00), 0u);
  EXPECT_EQ(pc.cable->commands.back().cdb[4], 16) << "INQUIRY asks for the 16 bytes it reads";

  // Without pass-through the vendor is not asked.
  DevicePc user_mode(DevicePcOptions{false, {true, platform::kWindowsNt, 5, 1}, {}, nullptr});
  user_mode.cable->firmware.vendor = "Generic ";
  ChipDevice chip(user_mode.environment());
  chip.SetTarget('E', 0, -1, -1);
  EXPECT_TRUE(user_mode.cable->commands.empty());
}

// Callers may pass the two letters in either order. The target puts the disk in entry 1 and the
// CD-ROM in entry 0 or the reverse according to the order given, and the checks below pin down the
// result for both orders.
TEST(DeviceIdentify, CdromFirstLetterIsSwappedIntoEntryOne) {
  DevicePc pc;
  // The unit list is replaced after the PC was built, which works because the fake endpoint
  // describes its current list on each request. Unit 0 appears as E and the CD-ROM as F.
  pc.cable->units = {MakeUnit(0, UnitKind::kRemovableDisk, 2048), MakeUnit(1, UnitKind::kCdrom, 65536)};
  ScsiTarget target(pc.environment());
  target.SetTarget('F', 'E', 7, 8);
  EXPECT_EQ(target.letter(0), 'E');
  // An ASPI address must move together with its letter: F came in with 7 and E with 8, so after
  // the swap entry 0 holds E with 8 and entry 1 holds F with 7.
  EXPECT_EQ(target.aspi_address(0), 8);
  EXPECT_EQ(target.letter(1), 'F');
  EXPECT_EQ(target.aspi_address(1), 7);
  target.SetTarget('E', 'F', 7, 8);
  EXPECT_EQ(target.letter(0), 'E');
  EXPECT_EQ(target.letter(1), 'F');
  // A CD-ROM on its own stays in entry 0 and marks the target as a CD-ROM when opened.
  target.SetTarget('F', 0, -1, -1);
  EXPECT_EQ(target.letter(0), 'F');
  // SetTarget alone does not set the CD-ROM mark; it appears after a successful Open.
  EXPECT_FALSE(target.is_cdrom());
  ASSERT_TRUE(target.Open(0));
  EXPECT_TRUE(target.is_cdrom());
}

TEST(DeviceIdentify, TestUnitReadyCodes) {
  struct Case {
    const char* name;
    CommandReply reply;
    ResultCode code;
  };
  CommandReply timed_out;
  timed_out.outcome = platform::CommandOutcome::kTimedOut;
  const Case cases[] = {
      {"ready", CommandReply{}, result::kSuccess},
      {"check condition with empty sense", testing::SenseReply(0, 0, 0), result::kUnitNotReady},
      {"medium not present", testing::SenseReply(2, 0x3A, 0), result::kMediumNotPresent},
      {"timed out", timed_out, result::kNoDevice},
  };
  for (const Case& c : cases) {
    DevicePc pc;
    pc.cable->answer = [&](const RecordedCommand&) { return c.reply; };
    ScsiTarget target(pc.environment());
    target.SetTarget('E', 0, -1, -1);
    ASSERT_TRUE(target.Open(0));
    EXPECT_EQ(target.TestUnitReady(), c.code) << c.name;
    EXPECT_EQ(pc.cable->commands.back().cdb.size(), 6u);
  }
}

TEST(DeviceIdentify, UnpluggedCableFailsAsNoDevice) {
  DevicePc pc;
  ScsiTarget target(pc.environment());
  target.SetTarget('E', 0, -1, -1);
  ASSERT_TRUE(target.Open(0));
  pc.cable->connected = false;
  EXPECT_EQ(target.TestUnitReady(), result::kNoDevice);
  EXPECT_TRUE(target.Open(0)) << "the open handle is kept";
  EXPECT_EQ(target.TestUnitReady(), result::kNoDevice);
  ScsiTarget fresh(pc.environment());
  fresh.SetTarget('E', 0, -1, -1);
  EXPECT_FALSE(fresh.Open(0)) << "its letter has left the drive mask";
  EXPECT_EQ(fresh.TestUnitReady(), result::kNoDevice);
}

}  // namespace
}  // namespace halvex::devlib

namespace halvex::devlib {
namespace {

// Stands in for the ASPI layer and notes the shape of each call. It stores lengths instead of the
// spans, because the spans refer to the caller's memory and may not be read after the call
// returns.
class RecordingAspi : public AspiExecutor {
 public:
  ResultCode Execute(int32_t address, std::span<const uint8_t> cdb, Direction direction,
                     std::span<uint8_t> data, uint32_t timeout_seconds) override {
    calls.push_back({address, cdb.size(), direction, data.size(), timeout_seconds});
    // The marker byte proves that the caller's own buffer reached the executor. The guard is
    // needed for commands without data, whose span has no first element.
    if (!data.empty()) data[0] = 0x42;
    return answer;
  }
  struct Call {
    int32_t address;
    size_t cdb_length;
    Direction direction;
    size_t length;
    uint32_t timeout;
  };
  std::vector<Call> calls;
  ResultCode answer = result::kSuccess;
};

TEST(DeviceTransport, Windows9xCommandsGoToTheAspiExecutor) {
  DevicePc pc(DevicePcOptions{false, {true, platform::kWindows9x, 4, 10}, {}, nullptr});
  RecordingAspi aspi;
  DeviceEnvironment environment = pc.environment();
  environment.aspi = &aspi;
  DeviceObject device(environment);
  device.ScsiTarget::SetTarget('E', 0, 0x00020001, -1);
  std::array<uint8_t, 12> block{};
  EXPECT_EQ(device.ReadStatusBlock(block), result::kSuccess);
  EXPECT_EQ(block[0], 0x42);
  aspi.answer = result::kResend;
  EXPECT_EQ(device.TestUnitReady(), result::kResend);
  ASSERT_EQ(aspi.calls.size(), 2u);
  EXPECT_EQ(aspi.calls[0].address, 0x00020001);
  EXPECT_EQ(aspi.calls[0].cdb_length, 16u);
  EXPECT_EQ(aspi.calls[0].length, 12u);
  EXPECT_EQ(aspi.calls[0].timeout, 5u);
  EXPECT_EQ(aspi.calls[1].cdb_length, 6u);
  EXPECT_TRUE(pc.cable->commands.empty());

  // Without an executor every command fails as "no device".
  DeviceObject alone(pc.environment());
  EXPECT_EQ(alone.TestUnitReady(), result::kNoDevice);
}

}  // namespace
}  // namespace halvex::devlib
