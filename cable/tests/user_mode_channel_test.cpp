// The Open.bin channel driven with exactly the file traffic a host on the user-mode channel produces.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "cable/tests/cable_fixture.h"
#include "cable/user_mode_channel.h"

namespace halvex::cable::testing {
namespace {

using platform::FileOutcome;

constexpr uint32_t kSector = 512;

// Sectors 0..5 of the announce: command sector, source sector, four verification sectors.
Bytes AnnouncePattern(uint8_t subcode = 0x0A) {
  Bytes p(6 * kSector, 0xFF);
  std::memcpy(p.data(), "USBC", 4);
  p[15] = 0xDB;
  p[16] = subcode;
  p[29] = 'K';
  p[30] = 'L';
  std::mt19937 random(7);
  uint8_t* source = &p[kSector];
  for (int i = 0; i < 4; ++i) source[i] = static_cast<uint8_t>(random());
  const uint8_t tag[6] = {0x83, 0x17, 0x01, 0xFF, 0xFF, 0xFF};
  std::memcpy(source + 0x1FA, tag, 3);
  for (int j = 0; j < 4; ++j) {
    uint8_t* check = &p[(2 + j) * kSector];
    for (int i = 4; i < 0x1FA; ++i) check[i] = static_cast<uint8_t>(random());
    for (int i = 0; i < 4; ++i) check[i] = source[j] ^ source[i];
    std::memcpy(check + 0x1FA, tag, 6);
  }
  return p;
}

Bytes CommandSector(const Bytes& cdb) {
  Bytes sector(kSector, 0);
  std::memcpy(sector.data(), "USBC", 4);
  std::copy(cdb.begin(), cdb.end(), sector.begin() + 15);
  return sector;
}

struct HostOnFile : CableFixture {
  platform::CableEndpoint& at(int end) { return cable.end(end); }
  Bytes Read(int end, uint32_t offset, uint32_t length) { return at(end).FileRead(0, offset, length).data; }
  void Write(int end, uint32_t offset, const Bytes& data) {
    ASSERT_EQ(at(end).FileWrite(0, offset, data).outcome, FileOutcome::kOk);
  }
  // Attach: create, 512 KiB of zeros, announce, read the answer.
  bool Attach(int end) {
    if (at(end).FileOpen(0, true).outcome != FileOutcome::kOk) return false;
    Write(end, 0, Bytes(524288, 0));
    Read(end, 512, 512);
    Write(end, 0, AnnouncePattern());
    Bytes answer = Read(end, 512, 512);
    return answer.size() == 512 && answer[0] == 0xDB && answer[1] == 0x0A;
  }
  Bytes FilePoll(int end, uint16_t offer) {
    if (offer == 0) return Bytes(Read(end, 2560, 8));
    Write(end, 0,
          CommandSector(
              Vendor({0xD8, 0x00, 0x03, static_cast<uint8_t>(offer >> 8), static_cast<uint8_t>(offer)})));
    return Read(end, 512, 8);
  }
  // A data-in command: command sector, then ceil(length/512)+1 sectors from sector 1.
  Bytes FileCommandIn(int end, const Bytes& cdb, uint32_t length) {
    Write(end, 0, CommandSector(cdb));
    Bytes sectors = Read(end, 512, ((length + kSector - 1) / kSector + 1) * kSector);
    return Bytes(sectors.begin() + kSector, sectors.begin() + kSector + length);
  }
};

TEST(UserModeChannel, AnnounceIsAnsweredInSectorOne) {
  HostOnFile f;
  EXPECT_TRUE(f.Attach(0));
  EXPECT_TRUE(f.cable.Announced(0, 0));
  Bytes content = f.cable.OpenBinContent(0, 0);
  EXPECT_EQ(content.size(), 524288u);
  EXPECT_EQ(Bytes(content.begin(), content.begin() + 4), (Bytes{'U', 'S', 'B', 'C'}));

  // A pattern with a wrong verification sector is not answered, and commands are then plain data.
  HostOnFile g;
  ASSERT_EQ(g.at(0).FileOpen(0, true).outcome, FileOutcome::kOk);
  Bytes bad = AnnouncePattern();
  bad[3 * kSector + 1] ^= 1;
  g.Write(0, 0, bad);
  EXPECT_EQ(g.Read(0, 512, 2), (Bytes{bad[512], bad[513]}));
  EXPECT_FALSE(g.cable.Announced(0, 0));
  g.Write(0, 0, CommandSector(Vendor({0xF0, 0x00})));
  EXPECT_TRUE(g.cable.CommandLog(0).empty());

  // Open.bin lives on the disk only, and an existing file must have been created first.
  EXPECT_EQ(g.at(0).FileOpen(1, true).outcome, FileOutcome::kIoError);
  HostOnFile fresh;
  EXPECT_EQ(fresh.at(0).FileOpen(0, false).outcome, FileOutcome::kIoError);
}

TEST(UserModeChannel, CommandsAndRepliesAtTheirSectors) {
  HostOnFile f;
  ASSERT_TRUE(f.Attach(0));
  ASSERT_TRUE(f.Attach(1));

  // Reply data follows the status sector: 22 bytes of the status block come from offset 1024.
  Bytes lun = f.FileCommandIn(0, Vendor({0xF0, 0x00}), 22);
  EXPECT_EQ(lun[19], 0);
  EXPECT_EQ(lun[20], 2);
  EXPECT_EQ(Bytes(f.Read(0, 512, 4)), (Bytes{'U', 'S', 'B', 'S'}));
  Bytes info = f.FileCommandIn(0, Vendor({0xE0, 0x11, 0x00}), 512);
  EXPECT_EQ(Bytes(info.begin(), info.begin() + 3), (Bytes{'I', 'n', 't'}));

  // Idle poll at sector 5 (no command), then a poll with an offer through sector 0.
  EXPECT_EQ(f.FilePoll(0, 0)[0], 0) << "B has not polled yet";
  EXPECT_EQ(f.FilePoll(1, 0)[0], 7);
  EXPECT_EQ(f.FilePoll(0, 1)[0], 7);
  std::vector<CommandRecord> log = f.cable.CommandLog(0);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().path, CommandPath::kFileChannel);

  // A packet written at sector 9 reaches the other end, whose read at sector 9 returns it, with the
  // transfer status at sector 6.
  f.Write(0, 4608, MakeUnit(0, 0x5A));
  EXPECT_EQ(f.Read(0, 3072, 512)[12], 0) << "transfer status good";
  Bytes poll = f.FilePoll(1, 0);
  EXPECT_EQ(poll[0], 5);
  EXPECT_EQ(f.Read(1, 4608, 65536), MakeUnit(0, 0x5A));
  EXPECT_EQ(f.Read(1, 3072, 512)[12], 0);
  // Nothing waits: the packet sectors read as zeros and the status tells the failure.
  EXPECT_EQ(f.Read(1, 4608, 65536), Bytes(65536, 0));
  EXPECT_EQ(f.Read(1, 3072, 512)[12], 1);

  // Disc-image sectors written at sector 11 are taken without a command.
  f.cable.RequestIsoSectors(0, 16, 2);
  Bytes ask = f.FilePoll(0, 0);
  EXPECT_EQ(ask[0], 11);
  f.Write(0, 5632, Bytes(1024, 0x33));
  EXPECT_EQ(f.cable.IsoData(0), Bytes(1024, 0x33));

  // A second engine of the same PC re-creates the file: the channel goes on answering meanwhile.
  ASSERT_EQ(f.at(0).FileOpen(0, true).outcome, FileOutcome::kOk);
  f.Write(0, 0, Bytes(524288, 0));
  EXPECT_EQ(f.FilePoll(0, 0)[0], 7);
  EXPECT_TRUE(f.Attach(0));
  EXPECT_EQ(f.at(0).FileClose(0).outcome, FileOutcome::kOk);
  EXPECT_EQ(f.FilePoll(0, 0)[0], 7);

  // A release announce ends the channel; without an open handle the file cannot be used.
  f.Write(0, 0, AnnouncePattern(0x07));
  EXPECT_FALSE(f.cable.Announced(0, 0));
  EXPECT_EQ(f.Read(0, 512, 2), (Bytes{0xDB, 0x07}));
  EXPECT_EQ(f.at(0).FileClose(0).outcome, FileOutcome::kOk);
  EXPECT_EQ(f.at(0).FileClose(0).outcome, FileOutcome::kOk);
  EXPECT_EQ(f.at(0).FileClose(0).outcome, FileOutcome::kIoError) << "nothing left open";
  EXPECT_EQ(f.at(0).FileRead(0, 0, 512).outcome, FileOutcome::kIoError);
}

TEST(UserModeChannel, WritesBeyondTheDiskFail) {
  HostOnFile f;
  ASSERT_EQ(f.at(0).FileOpen(0, true).outcome, FileOutcome::kOk);
  EXPECT_EQ(f.at(0).FileWrite(0, 2048 * 1024 - 1, Bytes(2)).outcome, FileOutcome::kIoError);
  EXPECT_EQ(f.at(0).FileWrite(0, 2048 * 1024 - 2, Bytes(2)).outcome, FileOutcome::kOk);
  EXPECT_EQ(f.at(0).FileRead(0, 4 * 1024 * 1024, 512).data.size(), 0u) << "past the end: nothing, no fault";
}

}  // namespace
}  // namespace halvex::cable::testing
