// The channel worker's passes, driven one step at a time against a scripted link. Poll replies are
// spelled as the cable sends them: this is the check that the worker's names read them right.
#include "devlib/worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "devlib/tests/fake_devices.h"
#include "devlib/tests/library_fixture.h"

namespace halvex::devlib {
namespace {

using testing::PollAnswer;
using testing::Reply;
using testing::UnitBytes;

class WorkerTest : public ::testing::Test {
 protected:
  // PollRepliesChooseTheNextPassAndSleep calls this again for each case, so it must rebuild the
  // channel and the worker, not just reset some fields. A new channel gives each case an empty
  // queue and a worker in its first pass.
  void SetUp() override {
    port.drive('E');
    ChannelServices services;
    services.devices = &port;
    services.clock = &pc.clock();
    services.post_status = [this](uint16_t code, int) { posted.push_back(code); };
    services.serve_iso = [this](uint16_t count, uint32_t start) { iso.emplace_back(count, start); };
    // No thread runs, so the tests decide when each pass happens by calling Step, and can read
    // posted and iso without locking.
    services.start_worker = false;
    channel = std::make_unique<LinkChannel>(3, services);
    DeviceEntry entry;
    entry.device_id = 3;
    entry.letters[0] = 'E';
    ASSERT_TRUE(channel->Open(entry));
    // Opening the channel may already post codes or poll the speed. Both records are emptied here
    // so that the tests see just what their own steps cause.
    posted.clear();
    link().speed_poll_values.clear();
    worker = std::make_unique<ChannelWorker>(*channel);
  }
  testing::FakeLink& link() { return *port.drives['E'].link; }
  // All packets have the same content, so the tests tell units apart by the sequence numbers in
  // link().written, which count from 0 in queue order.
  void Queue(int count) {
    std::vector<uint8_t> packet(kPacketSize, 0x11);
    for (int i = 0; i < count; ++i) channel->Enqueue(packet.data());
  }

  testing::FakeDevicePort port;
  testing::FastPc pc;
  std::vector<uint16_t> posted;
  std::vector<std::pair<uint16_t, uint32_t>> iso;
  std::unique_ptr<LinkChannel> channel;
  // The worker is built on *channel, so it is declared after it and destroyed before it.
  std::unique_ptr<ChannelWorker> worker;
};

TEST_F(WorkerTest, PollRepliesChooseTheNextPassAndSleep) {
  // The first reply byte selects the row, and the queue can change the outcome: reply 7 leads to a
  // write pass with three units queued, but to another poll after 50 ms with none. Reply 5 starts
  // a read at once. A failed poll, 0xB00C, is treated as a short wait and not as a lost device.
  struct Case {
    PollAnswer answer;
    int queued;
    ChannelWorker::Pass pass;
    uint32_t sleep_ms;
  } cases[] = {
      {Reply(0), 0, ChannelWorker::Pass::kStatusPoll, 200},
      {Reply(8), 3, ChannelWorker::Pass::kStatusPoll, 200},
      {Reply(5, 0, 4), 0, ChannelWorker::Pass::kRead, 0},
      {Reply(6), 3, ChannelWorker::Pass::kWrite, 0},
      {Reply(7), 3, ChannelWorker::Pass::kWrite, 0},
      {Reply(7), 0, ChannelWorker::Pass::kStatusPoll, 50},
      {Reply(12), 0, ChannelWorker::Pass::kStatusPoll, 5},
      {{0xB00C, {}}, 0, ChannelWorker::Pass::kStatusPoll, 50},
  };
  for (const Case& c : cases) {
    SetUp();
    Queue(c.queued);
    link().polls.push_back(c.answer);
    // Step returns the time to sleep before the next call, and pass() then tells what that call
    // will do. The poll itself has already offered the queue length, 0 or 3 here.
    EXPECT_EQ(c.sleep_ms, worker->Step()) << "reply " << int(c.answer.reply[0]);
    EXPECT_EQ(c.pass, worker->pass()) << "reply " << int(c.answer.reply[0]);
    EXPECT_EQ(link().poll_offers.back(), c.queued);
  }
}

TEST_F(WorkerTest, LinkUpThenSpeedOnceAndLinkDownOnce) {
  link().speed_poll = Reply(0, 0x20);
  // The first 0 posts nothing, as the link is not up yet. The first 7 brings it up, and the second
  // 7 adds nothing. The next 0 takes it down, the repeated 0 is silent, and the 6 brings it up
  // again with a new speed poll.
  for (auto r : {Reply(0), Reply(7), Reply(7), Reply(0), Reply(0), Reply(6)}) link().polls.push_back(r);
  for (int i = 0; i < 6; ++i) {
    worker->Step();
    // Runs a read or write pass that the reply may have started, so that each round of the loop
    // begins with a poll and uses one scripted reply.
    if (worker->pass() != ChannelWorker::Pass::kStatusPoll) worker->Step();
  }
  EXPECT_EQ(posted,
            (std::vector<uint16_t>{KLYDLL_STATUS_LINK_UP, KLYDLL_STATUS_LINK_UP_USB2, KLYDLL_STATUS_LINK_DOWN,
                                   KLYDLL_STATUS_LINK_UP, KLYDLL_STATUS_LINK_UP_USB2}));
  // The speed poll carries the reported code that brought the link up.
  EXPECT_EQ(link().speed_poll_values, (std::vector<uint16_t>{0xFF01, 0xFF03}));
}

TEST_F(WorkerTest, WriteGrantWritesTheOfferInOrderAndKeepsTheLastInFlight) {
  Queue(3);
  // Reply 7 grants the whole offer of three. Writing a unit takes it off the queue, but the last
  // one is kept until the device confirms it or asks for it again.
  link().polls.push_back(Reply(7));
  worker->Step();
  EXPECT_EQ(5u, worker->Step());  // the write pass ran the queue empty
  EXPECT_EQ(link().written, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(0, channel->QueuedCount());
  EXPECT_EQ(posted.back(), KLYDLL_STATUS_DATA_SENT);

  // Resend: the unit in flight goes back to the head and keeps its number.
  link().polls.push_back(Reply(9));
  worker->Step();
  EXPECT_EQ(1, channel->QueuedCount());
  // The resent unit is the only one queued, so a grant of one unit writes number 2 a second time.
  // A fresh number would look like new data to the receiver.
  link().polls.push_back(Reply(6));
  worker->Step();
  worker->Step();
  EXPECT_EQ(link().written.back(), 2u);
  // Confirm: the unit in flight is freed, nothing comes back.
  link().polls.push_back(Reply(10));
  worker->Step();
  // A resend request after the confirmation finds no unit in flight, so the queue stays empty.
  link().polls.push_back(Reply(9));
  worker->Step();
  EXPECT_EQ(0, channel->QueuedCount());
}

TEST_F(WorkerTest, WritePassRetriesBusyAndHonoursResendAndConfirmCodes) {
  Queue(2);
  // The first three codes repeat unit 0 in place, 0 accepts it, and 0xB00F answers the attempt at
  // unit 1. That code puts unit 0 back and ends the pass, leaving both units queued in their old
  // order.
  link().write_results = {0xB00C, 0xB00D, 0xB00E, 0, 0xB00F};
  EXPECT_EQ(0xB00F, worker->WritePass(2));
  // Unit 0 went through after three busy answers; the resend put it back before unit 1.
  EXPECT_EQ(link().written, std::vector<uint32_t>{0});
  EXPECT_EQ(2, channel->QueuedCount());
  EXPECT_EQ(posted, std::vector<uint16_t>{KLYDLL_STATUS_DATA_SENT});

  // Unit 0 is written again, then 0xB010 answers unit 1. This code confirms unit 0 and also ends
  // the pass, so unit 1 was not sent and stays queued.
  link().write_results = {0, 0xB010};
  EXPECT_EQ(0xB010, worker->WritePass(2));
  EXPECT_EQ(1, channel->QueuedCount());  // unit 0 confirmed and freed, unit 1 still queued
  link().polls.push_back(Reply(9));
  worker->Step();
  EXPECT_EQ(1, channel->QueuedCount());  // nothing in flight to resend
}

TEST_F(WorkerTest, ReadPassStoresInOrderAbsorbsDuplicatesAndDiscardsCorruptUnits) {
  // Unit 0 arrives twice. The duplicate is dropped and does not use up the count, so a pass for
  // two units makes three reads and stores 0 and 1. The host gets one notice for the pass, not one
  // per unit.
  link().reads = {{0, UnitBytes(0, 1)}, {0, UnitBytes(0, 1)}, {0, UnitBytes(1, 2)}};
  EXPECT_EQ(0, worker->ReadPass(2));
  EXPECT_EQ(2, channel->ReceivedCount());
  EXPECT_EQ(posted, std::vector<uint16_t>{KLYDLL_STATUS_DATA_RECEIVED});
  std::vector<uint8_t> out(kPacketSize);
  // Dequeue returns how many units are left after taking one: 1, then 0. A result of 0 here still
  // comes with data.
  EXPECT_EQ(1, channel->Dequeue(out.data()));
  EXPECT_EQ(out, std::vector<uint8_t>(kPacketSize, 1));
  EXPECT_EQ(0, channel->Dequeue(out.data()));
  EXPECT_EQ(out, std::vector<uint8_t>(kPacketSize, 2));

  auto corrupt = UnitBytes(2, 3);
  // One flipped bit in the last byte is enough for the unit to be rejected. The pass aborts the
  // transfer, returns 0xC001, stores nothing and posts nothing.
  corrupt[65535] ^= 0x80;
  link().reads = {{0, corrupt}};
  posted.clear();
  EXPECT_EQ(0xC001, worker->ReadPass(1));
  EXPECT_EQ(1, link().aborts);
  EXPECT_EQ(0, channel->ReceivedCount());
  EXPECT_TRUE(posted.empty());

  // A read that fails with its own code is aborted too, and that code is returned unchanged. The
  // abort counter runs on from the corrupt unit, hence 2.
  link().reads = {{0xC004, {}}};
  EXPECT_EQ(0xC004, worker->ReadPass(1));
  EXPECT_EQ(2, link().aborts);
}

TEST_F(WorkerTest, CountZeroReadsOneUnit) {
  link().reads = {{0, UnitBytes(0, 1)}, {0, UnitBytes(1, 1)}};
  // The two bytes after reply 5 are the unit count. Zero is taken as one, so the second scripted
  // read stays unused.
  link().polls.push_back(Reply(5, 0, 0));
  worker->Step();
  EXPECT_EQ(0u, worker->Step());
  EXPECT_EQ(1, channel->ReceivedCount());
}

TEST_F(WorkerTest, FullReceiveBacklogPausesReadingUntilTheHostTakesOne) {
  for (uint32_t s = 0; s < 150; ++s) link().reads.push_back({0, UnitBytes(s, 0)});
  EXPECT_EQ(0, worker->ReadPass(150));
  link().reads.push_back({0, UnitBytes(150, 0)});
  // With 150 units stored there is no room, so the announced unit is not read. The pause step
  // returns 10 ms and goes back to polling, where the device has to announce the unit again.
  link().polls.push_back(Reply(5, 0, 1));
  worker->Step();
  EXPECT_EQ(ChannelWorker::Pass::kPause, worker->pass());
  EXPECT_EQ(10u, worker->Step());
  EXPECT_EQ(150, channel->ReceivedCount());

  std::vector<uint8_t> out(kPacketSize);
  channel->Dequeue(out.data());
  link().polls.push_back(Reply(5, 0, 1));
  worker->Step();
  EXPECT_EQ(ChannelWorker::Pass::kRead, worker->pass());
  worker->Step();
  EXPECT_EQ(150, channel->ReceivedCount());
}

TEST_F(WorkerTest, AReadPassTakesNoMoreThanTheBacklogHasRoomFor) {
  for (uint32_t s = 0; s < 140; ++s) link().reads.push_back({0, UnitBytes(s, 0)});
  EXPECT_EQ(0, worker->ReadPass(140));
  for (uint32_t s = 140; s < 400; ++s) link().reads.push_back({0, UnitBytes(s, 0)});
  // 140 units are stored and the limit is 150, so the pass takes 10 of the 65535 announced. Of the
  // 400 scripted reads, 250 are left.
  link().polls.push_back(Reply(5, 0xFF, 0xFF));  // the device's word: 65535 units
  worker->Step();
  ASSERT_EQ(ChannelWorker::Pass::kRead, worker->pass());
  worker->Step();
  EXPECT_EQ(LinkChannel::kReceiveBacklogLimit, channel->ReceivedCount());
  EXPECT_EQ(link().reads.size(), 400u - 150u);  // the rest stays with the device
}

TEST_F(WorkerTest, AfterFourWriteGrantsOnePollOffersNothing) {
  // Each poll offers at most 50 of the 250 units. Reply 6 grants one unit and reply 7 the whole
  // offer, so the four grants write 1 + 50 + 1 + 50 = 102. The fifth poll offers 0, which gives
  // the device a turn to report something else, and the sixth offers 50 again.
  Queue(250);
  for (int grant = 0; grant < 4; ++grant) {
    link().polls.push_back(Reply(grant % 2 ? 7 : 6));
    worker->Step();
    // A batch that leaves units queued is followed by the next poll at once.
    EXPECT_EQ(0u, worker->Step());
  }
  link().polls.push_back(Reply(7));
  EXPECT_EQ(0u, worker->Step());  // units wait: no idle pause after the withheld offer
  EXPECT_EQ(link().poll_offers, (std::vector<uint16_t>{50, 50, 50, 50, 0}));
  EXPECT_EQ(link().written.size(), 1u + 50 + 1 + 50);
  EXPECT_EQ(ChannelWorker::Pass::kStatusPoll, worker->pass());  // granted, but nothing was offered
  link().polls.push_back(Reply(7));
  worker->Step();
  EXPECT_EQ(link().poll_offers.back(), 50);
}

TEST_F(WorkerTest, IsoRequestIsServed) {
  // Multi-byte fields have the high byte first: four bytes of start, 0x00010203, then two of
  // count, 0x012C = 300. The callback takes them in the other order, count before start.
  link().polls.push_back(Reply(11, 0x00, 0x01, 0x02, 0x03, 0x01, 0x2C));
  EXPECT_EQ(1u, worker->Step());
  EXPECT_EQ(iso, (std::vector<std::pair<uint16_t, uint32_t>>{{300, 0x00010203}}));
}

TEST_F(WorkerTest, UnreachableDeviceIsReleasedQueuesClearedAndLossPosted) {
  Queue(2);
  // A failed poll alone does not end the connection. The worker first checks with TEST UNIT READY,
  // and while that succeeds it keeps the queue and tries again after 100 ms.
  link().polls.push_back({2, {}});  // still answers TEST UNIT READY: nothing happens
  EXPECT_EQ(100u, worker->Step());
  EXPECT_TRUE(posted.empty());

  // Now both the poll and the check fail, so the device is given up. The two queued units are
  // dropped with it, and one loss code tells the host.
  port.drives['E'].test_unit_ready = 2;
  link().polls.push_back({2, {}});
  EXPECT_EQ(100u, worker->Step());
  EXPECT_EQ(posted, std::vector<uint16_t>{KLYDLL_STATUS_DEVICE_LOST});
  EXPECT_EQ(0, channel->QueuedCount());
  EXPECT_EQ(200u, worker->Step());  // idle until closed
}

// An idle worker wakes when the host queues a unit; while units flow the idle waits are short polls,
// and after a quiet spell the idle interval is back.
TEST_F(WorkerTest, AQueuedUnitEndsTheIdleWaitAndFlowShortensItUntilAQuietSpell) {
  // A clock that moves only when waited on: the quiet spell is the test's to pass, not the machine's.
  platform::SteppingClock clock;
  worker.reset();
  channel.reset();
  ChannelServices services;
  services.devices = &port;
  services.clock = &clock;
  services.start_worker = false;
  channel = std::make_unique<LinkChannel>(3, services);
  DeviceEntry entry;
  entry.device_id = 3;
  entry.letters[0] = 'E';
  ASSERT_TRUE(channel->Open(entry));
  worker = std::make_unique<ChannelWorker>(*channel);

  link().polls.push_back(Reply(7));
  EXPECT_EQ(50u, worker->Step());
  EXPECT_EQ(ChannelWorker::Wait::kIdle, worker->wait());
  EXPECT_FALSE(worker->Flowing());
  std::thread host([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Queue(1);
  });
  // Without the wake this would wait ten minutes.
  worker->Pause(600000);
  host.join();

  link().polls.push_back(Reply(7));
  worker->Step();
  EXPECT_EQ(5u, worker->Step());  // written; the queue ran empty
  EXPECT_EQ(ChannelWorker::Wait::kIdle, worker->wait());
  EXPECT_TRUE(worker->Flowing());
  clock.Sleep(ChannelWorker::kQuietSpellMs + 10);
  EXPECT_FALSE(worker->Flowing());
  // A failed poll's pause is never shortened, nor ended by the host.
  link().polls.push_back({0xB00C, {}});
  EXPECT_EQ(50u, worker->Step());
  EXPECT_EQ(ChannelWorker::Wait::kFailure, worker->wait());
}

}  // namespace
}  // namespace halvex::devlib
