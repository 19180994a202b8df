#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "cable/tests/cable_fixture.h"

namespace halvex::cable::testing {
namespace {

using platform::CommandOutcome;

// Packed as SenseCode packs it: sense key, additional code, qualifier. 0x098400 is key 9, code
// 0x84, qualifier 0.
constexpr uint32_t kNoUnit = 0x098400;
constexpr uint32_t kInvalidField = 0x052400;

std::string Text(const Bytes& b, size_t at, size_t n) {
  return std::string(b.begin() + at, b.begin() + at + n);
}

// Reads high byte first, so 00 00 0F FF gives 4095. There is no bounds check: `b` must hold at + 4
// bytes. The cast on the first byte keeps its shift by 24 out of the sign bit of int.
uint32_t Be32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

TEST(CableIdentification, ChipRecordAndStatusBlockPerGeneration) {
  struct Case {
    int generation;
    const char* digits;
  } cases[] = {{0, "080613"}, {1, "080822"}, {2, "090301"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.generation);
    CableConfig config;
    // Must come before the fixture is built, because the fixture takes its configuration by value.
    SetGeneration(config.ends[0], c.generation);
    CableFixture f(config);
    CommandReply chip = f.In(0, Vendor({0xF0, 0x00}), 12);
    ASSERT_EQ(chip.data.size(), 12u);
    EXPECT_EQ(Bytes(chip.data.begin(), chip.data.begin() + 6), (Bytes{0x00, 0x00, 0x83, 0x17, 0x01, 0x00}));
    EXPECT_EQ(Text(chip.data, 6, 6), c.digits);
    // The CD-ROM unit belongs to the same device: unit index 1 of 2, same chip record.
    for (uint8_t unit : {0, 1}) {
      // The same command asked for 64 bytes instead of 12 returns the longer status block, which
      // starts with the chip record.
      Bytes block = f.In(0, Vendor({0xF0, 0x00}), 64, unit).data;
      ASSERT_EQ(block.size(), 64u);
      EXPECT_EQ(Bytes(block.begin(), block.begin() + 12), chip.data);
      EXPECT_EQ(block[17], 1) << "storage mode";
      EXPECT_EQ(block[19], unit);
      EXPECT_EQ(block[20], 2);
      EXPECT_EQ(block[21], 0x20);
      EXPECT_EQ(block[22], 0x20);
    }
  }
}

TEST(CableIdentification, StandardCommandsPerUnit) {
  CableFixture f;
  // Six zero bytes are TEST UNIT READY. Standard commands need no 'K' 'L' at bytes 14 and 15,
  // unlike the vendor ones.
  EXPECT_EQ(f.None(0, Bytes(6, 0)).scsi_status, 0);
  // The allocation length in the command block is 0, yet 16 bytes come back: the transfer length
  // decides where the reply is cut.
  Bytes disk_inquiry = f.In(0, Bytes{0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 16).data;
  ASSERT_EQ(disk_inquiry.size(), 16u);
  EXPECT_EQ(disk_inquiry[0], 0x00);
  EXPECT_EQ(Text(disk_inquiry, 8, 8), "Halvex  ");
  Bytes cd_inquiry = f.In(0, Bytes{0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 36, 1).data;
  EXPECT_EQ(cd_inquiry[0], 0x05);

  // Nine bytes are asked for and eight arrive, so a short reply is not padded. READ CAPACITY gives
  // the last block address, hence 4095 for 4096 blocks.
  Bytes disk_capacity = f.In(0, Vendor({0x25}), 9).data;
  ASSERT_EQ(disk_capacity.size(), 8u);
  EXPECT_EQ(Be32(disk_capacity, 0), 4095u);  // 2048 KiB of 512-byte blocks
  EXPECT_EQ(Be32(disk_capacity, 4), 512u);
  Bytes cd_capacity = f.In(0, Vendor({0x25}), 9, 1).data;
  // 16384 blocks of 2048 bytes are 32768 KiB, the CD-ROM share of the total checked in the
  // information block below.
  EXPECT_EQ(Be32(cd_capacity, 0), 16383u);
  EXPECT_EQ(Be32(cd_capacity, 4), 2048u);

  std::vector<platform::CableUnit> units = f.cable.end(0).Describe();
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].kind, platform::UnitKind::kRemovableDisk);
  EXPECT_GT(units[0].total_kib, 128u);
  EXPECT_LT(units[0].total_kib, 4096u);
  EXPECT_EQ(units[1].kind, platform::UnitKind::kCdrom);
  EXPECT_EQ(units[1].last_lba, 16383u);

  EXPECT_EQ(SenseCode(f.In(0, Bytes{0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512)), 0x052000u) << "unknown opcode";
  // The opcode is known here but the signature is absent, so the answer is an invalid field and
  // not an unknown opcode.
  EXPECT_EQ(SenseCode(f.In(0, Bytes{0xF0, 0x00}, 12)), kInvalidField) << "vendor command without KL";
}

TEST(CableIdentification, KnobsForVendorAndUnitCount) {
  CableConfig config;
  config.ends[0].generic_vendor = true;
  config.ends[0].unit_count = 1;
  CableFixture f(config);
  Bytes inquiry = f.In(0, Bytes{0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 16).data;
  EXPECT_EQ(Text(inquiry, 8, 7), "Generic");
  EXPECT_EQ(f.cable.end(0).Describe().size(), 1u);
  EXPECT_EQ(f.In(0, Vendor({0xF0, 0x00}), 64).data[20], 1);
  // A unit index beyond the configured count answers like a missing device, with no sense data to
  // read.
  EXPECT_EQ(f.In(0, Vendor({0xF0, 0x00}), 64, 1).outcome, CommandOutcome::kDeviceGone);
}

TEST(CableInformationBlock, LayoutAndStorageModes) {
  CableFixture f;
  // The block is 1024 bytes long and is fetched in two halves; byte 2 of the command selects the
  // half.
  Bytes block = f.In(0, Vendor({0xE0, 0x11, 0}), 512).data;
  Bytes second = f.In(0, Vendor({0xE0, 0x11, 1}), 512).data;
  ASSERT_EQ(block.size(), 512u);
  block.insert(block.end(), second.begin(), second.end());
  EXPECT_EQ(Text(block, 0, 3), "Int");
  // Bytes 3 to 6 are stored low byte first, while the sizes and block addresses further on are
  // high byte first.
  EXPECT_EQ(block[3] | block[4] << 8, 0x4B4C);
  EXPECT_EQ(block[5] | block[6] << 8, 0x8317);
  std::string serial;
  // The 16 characters sit two bytes apart, from offset 61 to 91. Offset 61 + 30 is therefore the
  // last one, which differs between the ends.
  for (int i = 0; i < 16; ++i) serial += static_cast<char>(block[61 + 2 * i]);
  EXPECT_EQ(serial, "HLX8317000000001");
  EXPECT_EQ(Be32(block, 255), 2048u + 32768u);
  // Unit table: type 1 (disk) and type 4 (CD-ROM), each findable by its last LBA.
  EXPECT_EQ(block[271], 1);
  // The disk's last LBA is stored shifted left by two bits, the CD-ROM's is not. Entries are 13
  // bytes apart with the address 5 bytes in: 271 + 5 = 276 and 284 + 5 = 289.
  EXPECT_EQ(Be32(block, 276) >> 2, 4095u);
  EXPECT_EQ(block[284], 4);
  EXPECT_EQ(Be32(block, 289), 16383u);
  EXPECT_EQ(Be32(block, 397), 0x00010000u);

  // The other end carries its own serial.
  Bytes other = f.In(1, Vendor({0xE0, 0x11, 0}), 512).data;
  EXPECT_EQ(other[61 + 30], '2');

  // Mode 0 keeps the block in device sectors 32 and 33; the info-sector command is refused there.
  CableConfig mode0;
  mode0.ends[0].storage_mode = 0;
  CableFixture g(mode0);
  // Byte 5 is the first sector and byte 8 the count, so two sectors give 1024 bytes. They must
  // equal the two joined halves read above in mode 1.
  Bytes sectors = g.In(0, Vendor({0xE1, 0x03, 0, 0, 0, 32, 0, 0, 2}), 1024).data;
  EXPECT_EQ(sectors, block);
  EXPECT_EQ(SenseCode(g.In(0, Vendor({0xE0, 0x11, 0}), 512)), kInvalidField);

  CableConfig mode2;
  mode2.ends[0].storage_mode = 2;
  CableFixture h(mode2);
  EXPECT_EQ(h.In(0, Vendor({0xF0, 0x00}), 20).data[17], 2);
  EXPECT_EQ(SenseCode(h.In(0, Vendor({0xE0, 0x11, 0}), 512)), kInvalidField);
}

TEST(CableSettings, ParametersSpeedAndPacketSize) {
  CableConfig config;
  config.ends[1].usb2 = false;
  CableFixture f(config);
  EXPECT_EQ(f.In(0, Vendor({0xD8, 0x00, 0x05}), 8).data[1], 64) << "default packet size";
  // Sub-code 0 in byte 1 reads a setting and 1 writes it, with the value high byte first in bytes
  // 3 and 4: 0x007F is 127, 0x07D0 is 2000.
  EXPECT_EQ(f.None(0, Vendor({0xD8, 0x01, 0x05, 0x00, 0x7F})).scsi_status, 0);
  EXPECT_EQ(f.None(0, Vendor({0xD8, 0x01, 0x04, 0x07, 0xD0})).scsi_status, 0);  // 2000 x 5 ms
  EXPECT_EQ(f.cable.PacketSize(0), 127);
  EXPECT_EQ(f.cable.ApTimeoutMs(0), 10000u);
  EXPECT_EQ(f.cable.Parameter(0, 4), 2000);
  // Parameters are kept per end, and one that no host has set reads as empty rather than as a
  // default.
  EXPECT_FALSE(f.cable.Parameter(1, 4).has_value());
  Bytes size = f.In(0, Vendor({0xD8, 0x00, 0x05}), 8).data;
  EXPECT_EQ(size[0] << 8 | size[1], 127);

  // Both bytes stay 0x20 at end 0 although the other end is configured without USB 2.
  Bytes fast = f.In(0, Vendor({0xD8, 0x00, 0x02}), 8).data;
  EXPECT_EQ(fast[0], 0x20);
  EXPECT_EQ(fast[1], 0x20);
  Bytes slow = f.In(1, Vendor({0xD8, 0x00, 0x02}), 8).data;
  EXPECT_NE(slow[0], 0x20);
  EXPECT_NE(f.In(1, Vendor({0xF0, 0x00}), 64).data[22], 0x20);
}

TEST(CableLink, LinkStateFollowsPollingAndApTimeout) {
  CableFixture f;
  // A's own poll marks A as present, but the reply is 0 until B has polled too. That is why B's
  // first poll already gets 7.
  EXPECT_EQ(f.Poll(0)[0], 0) << "the other host never polled";
  EXPECT_FALSE(f.cable.LinkUp());
  EXPECT_EQ(f.Poll(1)[0], 7) << "A polled just now";
  EXPECT_EQ(f.Poll(0)[0], 7);
  EXPECT_TRUE(f.cable.LinkUp());

  // B sets a 1 s AP time-out and goes quiet: A's polls answer idle once it has passed.
  f.None(1, Vendor({0xD8, 0x01, 0x04, 0x00, 200}));
  // 200 x 5 ms is exactly 1000 ms. Silence equal to the limit still counts as present; one
  // millisecond more does not.
  f.clock.Advance(1000);
  EXPECT_EQ(f.Poll(0)[0], 7);
  f.clock.Advance(1);
  EXPECT_EQ(f.Poll(0)[0], 0);
  // Each host is judged by its own polls, so A, which has just polled, stays present while B drops
  // out.
  EXPECT_FALSE(f.cable.HostPresent(1));
  EXPECT_TRUE(f.cable.HostPresent(0));
  EXPECT_EQ(f.Poll(1)[0], 7) << "B is back";
}

TEST(CableStore, UnitsAreForwardedUnchangedAndInOrder) {
  CableFixture f;
  f.BothPoll();
  EXPECT_EQ(f.Poll(0, 3)[0], 7) << "the offer is granted";
  for (uint32_t s = 0; s < 3; ++s)
    EXPECT_EQ(f.WriteUnit(0, MakeUnit(s, static_cast<uint8_t>(s + 1))).scsi_status, 0);
  // The argument is the end that will read, not the one that wrote.
  EXPECT_EQ(f.cable.UnitsWaiting(1), 3u);
  Bytes poll = f.Poll(1);
  EXPECT_EQ(poll[0], 5);
  // Reply 5 means units are ready to read, and bytes 1 and 2 carry their number, high byte first.
  EXPECT_EQ(poll[1] << 8 | poll[2], 3);
  for (uint32_t s = 0; s < 3; ++s) {
    CommandReply r = f.ReadUnit(1);
    // The whole 64 KiB is compared. The fill byte differs per unit, so a swapped or altered unit
    // shows up.
    EXPECT_EQ(r.data, MakeUnit(s, static_cast<uint8_t>(s + 1)));
  }
  EXPECT_EQ(SenseCode(f.ReadUnit(1)), kNoUnit);
  EXPECT_EQ(f.Poll(1)[0], 7);
  EXPECT_EQ(SenseCode(f.ReadUnit(0)), kNoUnit) << "nothing travels back";
}

TEST(CableStore, ReadsComeFirstButAWaitingWriterIsServedNext) {
  CableFixture f;
  f.BothPoll();
  // No poll has offered these units: the store accepts a write without a grant.
  f.WriteUnit(0, MakeUnit(0, 1));
  f.WriteUnit(0, MakeUnit(1, 1));
  // Two units wait and B also offers four. The replies alternate 5, 7, 5, so neither direction can
  // starve the other.
  EXPECT_EQ(f.Poll(1, 4)[0], 5);
  EXPECT_EQ(f.ReadUnit(1).data.size(), 65536u);
  EXPECT_EQ(f.Poll(1, 4)[0], 7) << "after a read grant the offer is granted";
  EXPECT_EQ(f.Poll(1, 4)[0], 5);
}

TEST(CableStore, FullStoreGrantsWhatFits) {
  CableConfig config;
  config.store_units = 2;
  CableFixture f(config);
  f.BothPoll();
  // With room for two, an offer of two is granted in full (7) and an offer of three in part (6).
  // The first grant reserves nothing, or the second poll would find no room.
  EXPECT_EQ(f.Poll(0, 2)[0], 7);
  EXPECT_EQ(f.Poll(0, 3)[0], 6);
  f.WriteUnit(0, MakeUnit(0, 0));
  f.WriteUnit(0, MakeUnit(1, 0));
  EXPECT_EQ(f.Poll(0, 1)[0], 4) << "wait";
  EXPECT_EQ(SenseCode(f.WriteUnit(0, MakeUnit(2, 0))), 0x098000u) << "refused";
  // The refused unit leaves the two stored ones untouched.
  EXPECT_EQ(f.cable.UnitsWaiting(1), 2u);
}

TEST(CableFaults, InjectedSenseAndTimeoutsLeaveTheStoreAlone) {
  struct Case {
    const char* name;
    Fault fault;
    // Zero for the two outcomes that bring no sense data, the time-out and the missing device.
    uint32_t sense;
    CommandOutcome outcome;
  } cases[] = {
      {"busy", {FaultKind::kSense, sense::kBusy}, 0x098700, CommandOutcome::kCompleted},
      {"busy 2", {FaultKind::kSense, sense::kBusy2}, 0x098800, CommandOutcome::kCompleted},
      {"resend", {FaultKind::kSense, sense::kResend}, 0x099190, CommandOutcome::kCompleted},
      {"confirm", {FaultKind::kSense, sense::kConfirm}, 0x090101, CommandOutcome::kCompleted},
      {"refused", {FaultKind::kSense, sense::kRefused}, 0x098000, CommandOutcome::kCompleted},
      {"time-out", {FaultKind::kTimeout}, 0, CommandOutcome::kTimedOut},
      {"gone once", {FaultKind::kDeviceGone}, 0, CommandOutcome::kDeviceGone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CableFixture f;
    f.BothPoll();
    // A fault belongs to one end and one command class, and is used up by the first command it
    // hits.
    f.cable.InjectFault(0, CommandClass::kWritePacket, c.fault);
    EXPECT_EQ(f.Poll(0, 1)[0], 7) << "polls are not hit";
    CommandReply r = f.WriteUnit(0, MakeUnit(7, 7));
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(SenseCode(r), c.sense);
    // The failed write stored nothing, so the host can send the same unit again without creating a
    // duplicate.
    EXPECT_EQ(f.cable.UnitsWaiting(1), 0u);
    EXPECT_EQ(f.WriteUnit(0, MakeUnit(7, 7)).scsi_status, 0) << "only once";
    EXPECT_EQ(f.cable.UnitsWaiting(1), 1u);
  }
}

TEST(CableFaults, UnitsReadBadlyAreOfferedAgainAfterAnAbort) {
  for (const char* fault : {"short", "corrupt", "timeout"}) {
    SCOPED_TRACE(fault);
    CableFixture f;
    f.BothPoll();
    f.WriteUnit(0, MakeUnit(0, 0xAA));
    f.WriteUnit(0, MakeUnit(1, 0xBB));
    if (std::string(fault) == "short") {
      // 65024 is 65536 - 512, one sector short of a full unit.
      f.cable.InjectFault(1, CommandClass::kReadPacket, Fault{FaultKind::kShortRead, {}, 65024});
      EXPECT_EQ(f.ReadUnit(1).transferred, 65024u);
    } else if (std::string(fault) == "corrupt") {
      f.cable.CorruptNextReads(1, 1);
      Bytes bad = f.ReadUnit(1).data;
      // MakeUnit writes the same eight bytes at the start and the end of a unit, so a mismatch
      // between them reveals the damage.
      EXPECT_NE(std::memcmp(bad.data(), bad.data() + 65528, 8), 0);
    } else {
      f.cable.InjectFault(1, CommandClass::kReadPacket, Fault{FaultKind::kTimeout});
      EXPECT_EQ(f.ReadUnit(1).outcome, CommandOutcome::kTimedOut);
    }
    // The abort puts the badly read unit back at the head of the queue. Without it the next read
    // would go on to unit 1.
    f.Abort(1);
    EXPECT_EQ(f.ReadUnit(1).data, MakeUnit(0, 0xAA));
    EXPECT_EQ(f.ReadUnit(1).data, MakeUnit(1, 0xBB));
  }
}

TEST(CableFaults, AReadUnitIsTakenWhenTheChannelMovesOn) {
  CableFixture f;
  f.BothPoll();
  f.WriteUnit(0, MakeUnit(0, 1));
  // A read does not remove the unit at once; it stays in the store until this end's next channel
  // command.
  f.ReadUnit(1);
  f.None(1, Bytes(6, 0));  // another thread's TEST UNIT READY does not take it
  f.Abort(1);
  EXPECT_EQ(f.cable.UnitsWaiting(1), 1u);
  f.ReadUnit(1);
  f.Poll(1);
  f.Abort(1);  // too late: the poll in between took the unit
  EXPECT_EQ(f.cable.UnitsWaiting(1), 0u);
}

TEST(CableFaults, DuplicateDelayAndForcedPollReplies) {
  CableFixture f;
  f.BothPoll();
  f.cable.DuplicateNextReads(1, 1);
  f.WriteUnit(0, MakeUnit(4, 4));
  f.WriteUnit(0, MakeUnit(5, 5));
  EXPECT_EQ(f.ReadUnit(1).data, MakeUnit(4, 4));
  EXPECT_EQ(f.ReadUnit(1).data, MakeUnit(4, 4));
  EXPECT_EQ(f.ReadUnit(1).data, MakeUnit(5, 5));

  f.cable.SetUnitDelay(0, 50);
  f.WriteUnit(0, MakeUnit(6, 6));
  EXPECT_EQ(f.Poll(1)[0], 7) << "not there yet";
  EXPECT_EQ(SenseCode(f.ReadUnit(1)), kNoUnit);
  f.clock.Advance(50);
  EXPECT_EQ(f.Poll(1)[0], 5);

  f.cable.ForcePollReply(0, wire::PollReplyKind::kResend);
  f.cable.ForcePollReply(0, wire::PollReplyKind::kLastUnitTaken);
  EXPECT_EQ(f.Poll(0, 1)[0], 9);
  EXPECT_EQ(f.Poll(0, 1)[0], 10);
  EXPECT_EQ(f.Poll(0, 1)[0], 7);

  f.cable.InjectFault(0, CommandClass::kStatusPoll, Fault{FaultKind::kSense, sense::kResend});
  EXPECT_EQ(SenseCode(f.In(0, Vendor({0xD8, 0x00, 0x03}), 8)), 0x099190u);
}

// A write held by a delay fault waits outside the model: the other end and further commands of
// this end go on, and the write runs when its time has come or the test releases it.
TEST(CableFaults, ADelayedWriteIsHeldUntilItsTimeOrARelease) {
  CableFixture f;
  f.BothPoll();
  Fault delay{FaultKind::kDelay};
  delay.delay_ms = 1000;
  // One fault for each of the two writes below, since each is used up by a single command.
  for (int i = 0; i < 2; ++i) f.cable.InjectFault(0, CommandClass::kWritePacket, delay);
  auto held_write = [&](uint32_t s) {
    // A held write blocks its caller, so it needs a thread of its own. `s` is copied because the
    // thread outlives this call.
    return std::thread([&f, s] { EXPECT_EQ(f.WriteUnit(0, MakeUnit(s, 1)).scsi_status, 0); });
  };
  auto wait_held = [&](size_t n) {
    while (f.cable.HeldCommands(0) != n) std::this_thread::yield();
  };

  // The clock may move only once the write is known to be held. Advanced too early, the delay
  // could start afterwards and the join would never return.
  std::thread first = held_write(1);
  wait_held(1);
  EXPECT_EQ(f.Poll(1)[0], 7);  // the other end is served
  EXPECT_EQ(f.Poll(0)[0], 7);  // so is this end's poll
  EXPECT_EQ(f.cable.UnitsWaiting(1), 0u);
  f.clock.Advance(1000);
  first.join();
  EXPECT_EQ(f.cable.UnitsWaiting(1), 1u);

  std::thread second = held_write(2);
  wait_held(1);
  // The clock stands still here, so only the release can let the second write through.
  f.cable.ReleaseHeldCommands();
  second.join();
  EXPECT_EQ(f.cable.HeldCommands(0), 0u);
  EXPECT_EQ(f.cable.UnitsWaiting(1), 2u);
}

TEST(CableFaults, UnplugAndReplug) {
  CableFixture f;
  f.BothPoll();
  // Changed from the default of 64 so that the reset after the replug can be seen.
  f.None(1, Vendor({0xD8, 0x01, 0x05, 0x00, 0x7F}));
  f.WriteUnit(0, MakeUnit(0, 0));
  f.cable.Unplug(1);
  EXPECT_FALSE(f.cable.end(1).Connected());
  EXPECT_TRUE(f.cable.end(1).Describe().empty());
  EXPECT_EQ(f.None(1, Bytes(6, 0)).outcome, CommandOutcome::kDeviceGone);
  EXPECT_EQ(f.cable.end(1).FileOpen(0, true).outcome, platform::FileOutcome::kDeviceGone);
  // Unplugging does not wait for the AP time-out; the clock has not moved since B polled.
  EXPECT_EQ(f.Poll(0)[0], 0) << "link down at once";
  EXPECT_EQ(SenseCode(f.WriteUnit(0, MakeUnit(1, 0))), 0x098000u);

  f.cable.Replug(1);
  EXPECT_TRUE(f.cable.end(1).Connected());
  EXPECT_EQ(f.cable.end(1).Describe().size(), 2u);
  EXPECT_EQ(f.cable.PacketSize(1), 64) << "settings are lost with power";
  // The unit written before the unplug is gone, not kept for the returning end.
  EXPECT_EQ(f.cable.UnitsWaiting(1), 0u);
  EXPECT_EQ(f.Poll(0)[0], 0) << "B's host has not polled since";
}

// One list for all kinds of event, so the order between switches, keys and mouse reports is
// checked too.
struct Received {
  std::vector<std::string> events;
};

// The callbacks keep a reference to `r`, which must live as long as they can be called.
platform::CableInputSink Recorder(Received& r) {
  platform::CableInputSink sink;
  sink.keyboard = [&r](uint8_t m, uint8_t u) {
    r.events.push_back("key " + std::to_string(m) + " " + std::to_string(u));
  };
  sink.mouse = [&r](uint8_t b, int8_t dx, int8_t dy, int8_t w) {
    r.events.push_back("mouse " + std::to_string(b) + " " + std::to_string(dx) + " " + std::to_string(dy) +
                       " " + std::to_string(w));
  };
  sink.switched = [&r](uint8_t a) { r.events.push_back("switch " + std::to_string(a)); };
  return sink;
}

TEST(CableHostRequests, SwitchesAndReportsReachTheOtherPc) {
  CableFixture f;
  Received at_a, at_b;
  f.cable.end(0).SetInputSink(Recorder(at_a));
  f.cable.end(1).SetInputSink(Recorder(at_b));
  // The tray program sends through the drive of slot 1, with no data phase; link state does not matter.
  EXPECT_EQ(f.None(0, Vendor({0xF0, 0x13, 0xFF, 0xAA, 4}), 1).scsi_status, 0);
  EXPECT_EQ(f.None(0, Vendor({0xF0, 0x13, 0xFF, 0xAA, 64}), 1).scsi_status, 0);
  // Byte 4 picks the report. 0x81 takes modifier and key from bytes 5 and 6; 0x82 takes buttons,
  // movement and wheel from bytes 7 to 10, signed, so 0x82 0x7D 0xFF gives -126, 125, -1. The
  // other fields are ignored.
  f.None(0, Vendor({0xF0, 0x13, 0xFF, 0xCC, 0x81, 0x02, 0x04, 0x01, 0x05, 0xFB, 0x01}), 1);
  f.None(0, Vendor({0xF0, 0x13, 0xFF, 0xCC, 0x82, 0x02, 0x04, 0x01, 0x82, 0x7D, 0xFF}), 1);
  EXPECT_EQ(SenseCode(f.None(0, Vendor({0xF0, 0x13, 0xFF, 0xAA, 3}), 1)), kInvalidField);
  EXPECT_EQ(at_b.events,
            (std::vector<std::string>{"switch 4", "switch 64", "key 2 4", "mouse 1 -126 125 -1"}));
  EXPECT_TRUE(at_a.events.empty());
  // Logged under the sending end. The refused value 3 is neither logged nor delivered.
  EXPECT_EQ(f.cable.SwitchCommands(0), (Bytes{4, 64}));

  // Query: byte 5 tells on which side the other PC's screen lies.
  Bytes a = f.In(0, Vendor({0xF0, 0x14, 0xFF, 0xAA, 0x55}), 8, 1).data;
  Bytes b = f.In(1, Vendor({0xF0, 0x14, 0xFF, 0xAA, 0x55}), 8, 1).data;
  ASSERT_EQ(a.size(), 8u);
  // The low two bits are opposite at the two ends: 2 at A, 1 at B.
  EXPECT_EQ(a[5] & 3, 2);
  EXPECT_EQ(b[5] & 3, 1);
  EXPECT_EQ(SenseCode(f.In(0, Vendor({0xF0, 0x14, 0xFF, 0xAA, 0x56}), 8, 1)), kInvalidField);
}

TEST(CableHostRequests, DiscImageSectorsAreAskedForAndCollected) {
  CableFixture f;
  f.BothPoll();
  f.cable.RequestIsoSectors(0, 1000, 300);
  Bytes r = f.Poll(0, 2);
  // The request goes ahead of the offer of two units. Bytes 1 to 4 hold the first sector (0x3E8 =
  // 1000), bytes 5 and 6 the count (0x12C = 300).
  EXPECT_EQ(r, (Bytes{11, 0x00, 0x00, 0x03, 0xE8, 0x01, 0x2C, 0}));
  EXPECT_EQ(f.Poll(0)[0], 7) << "asked once";
  // 128 + 128 + 44 = 300 sectors. Each chunk is filled with its own count, so the first and last
  // bytes prove the order.
  for (uint16_t count : {128, 128, 44}) {
    Bytes data(count * 512u, static_cast<uint8_t>(count));
    EXPECT_EQ(f.Out(0,
                    Vendor({0xF0, 0x10, 0, 0, 0, 0, 0, static_cast<uint8_t>(count >> 8),
                            static_cast<uint8_t>(count)}),
                    data)
                  .scsi_status,
              0);
  }
  Bytes iso = f.cable.IsoData(0);
  ASSERT_EQ(iso.size(), 300u * 512);
  EXPECT_EQ(iso.front(), 128);
  EXPECT_EQ(iso.back(), 44);
  EXPECT_EQ(SenseCode(f.Out(0, Vendor({0xF0, 0x10, 0, 0, 0, 0, 0, 0, 2}), Bytes(512))), kInvalidField)
      << "count and data disagree";
  // The command still succeeds once all 300 sectors are in, but its data is dropped.
  EXPECT_EQ(f.Out(0, Vendor({0xF0, 0x10, 0, 0, 0, 0, 0, 0, 1}), Bytes(512)).scsi_status, 0);
  EXPECT_EQ(f.cable.IsoData(0).size(), 300u * 512) << "sectors nobody asked for are not kept";
}

TEST(CableObservation, CommandLogAndCostModel) {
  CableFixture f;
  std::vector<std::string> trace;
  f.cable.SetTrace([&](const std::string& line) { trace.push_back(line); });
  f.None(0, Vendor({0xD8, 0x01, 0x05, 0x00, 0x7F}));
  std::vector<CommandRecord> log = f.cable.CommandLog(0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].cdb[0], 0xD8);
  EXPECT_EQ(log[0].path, CommandPath::kScsi);
  ASSERT_EQ(trace.size(), 1u);
  // One line per command: end, unit, path, command block in hex (ending in 4b4c for 'K' 'L'),
  // direction, length, outcome and bytes moved.
  EXPECT_EQ(trace[0],
            "a unit=0 scsi cdb=d80105007f0000000000000000004b4c dir=none len=0 done status=0 sense=0/00/00 "
            "moved=0");
  EXPECT_TRUE(f.cable.CommandLog(1).empty());

  EXPECT_EQ(f.clock.Slept(), 0u) << "off by default";
  f.cable.SetCostModel(CostModel{true, 1000, 65'536'000});
  f.BothPoll();
  f.WriteUnit(0, MakeUnit(0, 0));  // 1 ms latency + 1 ms of data
  // Two polls cost 1 ms of latency each and the write 2 ms, as 65536 bytes at 65,536,000 per
  // second take 1 ms.
  EXPECT_EQ(f.clock.Slept(), 4u);
}

}  // namespace
}  // namespace halvex::cable::testing
