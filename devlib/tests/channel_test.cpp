// The transfer unit layout, the channel's queues and its open sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "devlib/channel.h"
#include "devlib/tests/fake_devices.h"
#include "devlib/tests/library_fixture.h"
#include "devlib/worker.h"

namespace halvex::devlib {
namespace {

using testing::FakeDevicePort;
using testing::Reply;

// A unit is eight header bytes, the packet from offset 8, and the same eight bytes again at 65528.
// The header holds the sequence number and then the number plus one, both little-endian:
// 0x01020304 becomes 04 03 02 01, followed by 05 03 02 01.
TEST(TransferUnitTest, LayoutGolden) {
  std::vector<uint8_t> packet(kPacketSize);
  // Seven is odd, so the pattern repeats only after 256 bytes and a packet copied to a shifted
  // offset would not compare equal.
  for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(i * 7);
  auto unit = TransferUnit::Wrap(0x01020304, packet.data());
  auto b = unit->bytes();
  const uint8_t header[8] = {0x04, 0x03, 0x02, 0x01, 0x05, 0x03, 0x02, 0x01};
  EXPECT_EQ(0, std::memcmp(b.data(), header, 8));
  EXPECT_EQ(0, std::memcmp(b.data() + 65528, header, 8));
  EXPECT_EQ(0, std::memcmp(b.data() + 8, packet.data(), kPacketSize));
  EXPECT_EQ(0x01020304u, unit->Sequence());
  EXPECT_TRUE(unit->IsIntact());

  auto first = TransferUnit::Wrap(0, packet.data());
  const uint8_t zero_one[8] = {0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(first->bytes().data(), zero_one, 8));
  EXPECT_EQ(0, std::memcmp(first->bytes().data() + 65528, zero_one, 8));
}

// Each row flips one bit in a fresh unit, so every failure comes from that byte alone. The rows
// touch the first and last byte of the trailer and the header's second word.
TEST(TransferUnitTest, IntactCheck) {
  struct Case {
    size_t offset;
    const char* what;
  } cases[] = {{65528, "trailer first word"}, {65535, "trailer last byte"}, {4, "second word"}};
  std::vector<uint8_t> packet(kPacketSize, 0x55);
  for (const Case& c : cases) {
    auto unit = TransferUnit::Wrap(9, packet.data());
    unit->bytes()[c.offset] ^= 1;
    EXPECT_FALSE(unit->IsIntact()) << c.what;
  }
  auto wrapped = TransferUnit::Wrap(0xFFFFFFFF, packet.data());  // s + 1 wraps to 0
  EXPECT_TRUE(wrapped->IsIntact());
}

// One channel with device id 7 on a fake drive E, whose status codes are collected in order. The
// status callback captures this, so the fixture has to stay where it was built. By default no
// worker thread runs and a test drives the passes itself.
struct ChannelFixture {
  explicit ChannelFixture(bool start_worker = false) {
    port.drive('E');
    ChannelServices services;
    services.devices = &port;
    services.clock = &pc.clock();
    services.post_status = [this](uint16_t code, int id) {
      std::lock_guard lock(mutex);
      posted.push_back(code);
      EXPECT_EQ(id, 7);
    };
    services.start_worker = start_worker;
    channel = std::make_unique<LinkChannel>(7, services);
  }
  bool Open() {
    DeviceEntry entry;
    entry.device_id = 7;
    entry.letters[0] = 'E';
    return channel->Open(entry);
  }
  // Returns a copy made under the lock, because a status may be posted from another thread.
  std::vector<uint16_t> Posted() {
    std::lock_guard lock(mutex);
    return posted;
  }
  testing::FakeLink& link() { return *port.drives['E'].link; }

  FakeDevicePort port;
  testing::FastPc pc;
  std::mutex mutex;
  std::vector<uint16_t> posted;
  // Declared last and so destroyed first, while the port, clock, mutex and list that it uses still
  // exist.
  std::unique_ptr<LinkChannel> channel;
};

// Enqueue answers the queue length after adding, hence 1 and then 2. Dequeue looks at received
// packets, not at those waiting to be sent, so it answers -1 here.
TEST(LinkChannelTest, QueuesCountCopyAndClear) {
  ChannelFixture f;
  std::vector<uint8_t> packet(kPacketSize, 0xA5), out(kPacketSize);
  EXPECT_EQ(1, f.channel->Enqueue(packet.data()));
  EXPECT_EQ(2, f.channel->Enqueue(packet.data()));
  EXPECT_EQ(2, f.channel->QueuedCount());
  EXPECT_EQ(-1, f.channel->Dequeue(out.data()));
  f.channel->Clear();
  EXPECT_EQ(0, f.channel->QueuedCount());
  // Numbering goes on after a clear: it is never reset.
  EXPECT_EQ(1, f.channel->Enqueue(packet.data()));
}

// Units are reused once done with (written and confirmed, or taken by the host): what one held must
// never show in the next. The second write goes from a spare unit the first one left.
TEST(LinkChannelTest, AReusedUnitCarriesOnlyItsOwnPacket) {
  ChannelFixture f;
  ASSERT_TRUE(f.Open());
  ChannelWorker worker(*f.channel);
  std::vector<uint8_t> first(kPacketSize, 0x11), second(kPacketSize, 0x22);
  second[0] = 0x33;
  f.channel->Enqueue(first.data());
  ASSERT_EQ(0, worker.WritePass(1));
  f.channel->DropInFlight();  // confirmed: the unit is spare
  f.channel->Enqueue(second.data());
  ASSERT_EQ(0, worker.WritePass(1));
  ASSERT_EQ(f.link().written_units.size(), 2u);
  const std::vector<uint8_t>& sent = f.link().written_units[1];
  EXPECT_EQ(0, std::memcmp(sent.data() + 8, second.data(), kPacketSize));

  // The receive side: a unit the host took comes back zeroed for the next read.
  std::unique_ptr<TransferUnit> used = f.channel->BlankUnit();
  std::fill(used->bytes().begin(), used->bytes().end(), uint8_t{0xEE});
  f.channel->Recycle(std::move(used));
  std::unique_ptr<TransferUnit> blank = f.channel->BlankUnit();
  ASSERT_TRUE(blank);
  EXPECT_TRUE(std::all_of(blank->bytes().begin(), blank->bytes().end(), [](uint8_t b) { return b == 0; }));
}

// A resend request from the device and a clear from the host at the same moment: whichever comes
// first, once both are done the channel holds nothing (a cleared unit is never sent again).
TEST(LinkChannelTest, RequeueAndClearAtOnceLeaveNothingBehind) {
  ChannelFixture f;
  ASSERT_TRUE(f.Open());
  ChannelWorker worker(*f.channel);
  std::vector<uint8_t> packet(kPacketSize, 0x5A);
  int left_behind = 0;
  for (int round = 0; round < 1000; ++round) {
    f.channel->Enqueue(packet.data());
    ASSERT_EQ(0, worker.WritePass(1));  // the unit is now in flight
    // Keeps the fake's record of written units from growing over the 1000 rounds.
    f.link().written_units.clear();
    std::atomic<int> ready{0};
    // A small barrier: each thread counts itself in and spins until both have arrived, so that
    // RequeueInFlight and Clear start as close together as possible.
    auto together = [&ready] {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
    };
    std::thread device([&] {
      together();
      f.channel->RequeueInFlight();
    });
    together();
    f.channel->Clear();
    device.join();
    // Read only after the join, when both calls have finished. The Clear that follows keeps a
    // leftover unit from being counted again in the next round.
    if (f.channel->QueuedCount() != 0) ++left_behind;
    f.channel->Clear();
  }
  EXPECT_EQ(left_behind, 0);
}

// Generation 0 takes the speed from byte 0 of the poll reply, 0x20 or 0x10. Generation 1 reports
// USB2 with 0x20 in status byte 21, but USB1 once byte 13 is 1. Generation 2 reports USB2 from
// byte 22 although byte 13 is 1.
TEST(LinkChannelTest, OpenPostsOpeningThenSpeed) {
  struct Case {
    uint32_t generation;
    uint8_t speed_poll_byte0;
    uint8_t block13, block21, block22;
    uint16_t expected;
  } cases[] = {
      {0, 0x20, 0, 0, 0, KLYDLL_STATUS_OPENED_USB2}, {0, 0x10, 0, 0, 0, KLYDLL_STATUS_OPENED_USB1},
      {1, 0, 0, 0x20, 0, KLYDLL_STATUS_OPENED_USB2}, {1, 0, 1, 0x20, 0, KLYDLL_STATUS_OPENED_USB1},
      {2, 0, 1, 0, 0x20, KLYDLL_STATUS_OPENED_USB2},
  };
  for (const Case& c : cases) {
    ChannelFixture f;
    f.port.drives['E'].generation = c.generation;
    f.link().speed_poll = Reply(c.speed_poll_byte0);
    f.link().status_block[13] = c.block13;
    f.link().status_block[21] = c.block21;
    f.link().status_block[22] = c.block22;
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(f.Posted(), (std::vector<uint16_t>{KLYDLL_STATUS_OPENING, c.expected}))
        << "generation " << c.generation;
    EXPECT_TRUE(f.port.parameters.empty());  // the cable reported packet size 127 already
  }
}

// A reported size of 64 instead of 127 makes Open send parameter 5 with the value 127. A foreign
// chip id is refused before anything is posted, while a failing size poll comes after the opening
// message, so the host then sees that message with no speed message behind it.
TEST(LinkChannelTest, OpenSetsPacketSizeAndFailsOnRefusals) {
  ChannelFixture f;
  f.link().packet_size_poll = Reply(0, 64);
  ASSERT_TRUE(f.Open());
  EXPECT_EQ(f.port.parameters, (std::vector<std::pair<uint8_t, uint16_t>>{{5, 127}}));

  ChannelFixture foreign;
  foreign.port.drives['E'].chip_id = 0x12340000;
  EXPECT_FALSE(foreign.Open());
  EXPECT_TRUE(foreign.Posted().empty());

  ChannelFixture poll_fails;
  poll_fails.link().packet_size_poll.result = 0xA002;
  EXPECT_FALSE(poll_fails.Open());
  EXPECT_EQ(poll_fails.Posted(), std::vector<uint16_t>{KLYDLL_STATUS_OPENING});
}

}  // namespace
}  // namespace halvex::devlib
