// Two library instances over one simulated cable: arrival, open, link up, packets both ways, link
// down when the peer's host stops, device loss on unplug.
#include <gtest/gtest.h>

#include <thread>

#include "tests/library_link_fixture.h"

namespace halvex::devlib {
namespace {

using namespace testing;

std::vector<uint8_t> Packet(uint32_t n, int side) {
  std::vector<uint8_t> packet(kPacketSize);
  for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(i * 31 + n * 7 + side);
  return packet;
}

// Reads `count` packets, waiting (real time) for each.
std::vector<std::vector<uint8_t>> ReadPackets(LibraryInstance& library, int id, int count) {
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint8_t> buffer(kPacketSize);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (static_cast<int>(packets.size()) < count && std::chrono::steady_clock::now() < deadline) {
    if (library.ReadData(id, buffer.data()) >= 0) {
      packets.push_back(buffer);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return packets;
}

class LibraryLinkTest : public TwoPcTest {};

TEST_F(LibraryLinkTest, ArrivalOpenLinkUpAndPacketsBothWays) {
  a_->Register();
  b_->Register();
  ASSERT_TRUE(a_->posts.WaitFor(kArrival, 21));
  ASSERT_TRUE(b_->posts.WaitFor(kArrival, 21));
  std::string xml = a_->Xml();
  EXPECT_NE(xml.find("<klydevid>1</klydevid><klysn>HLX8317000000001</klysn><klydrive>EF</klydrive>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<klyusbvid>4B4C</klyusbvid><klyusbpid>8317</klyusbpid>"), std::string::npos);
  EXPECT_NE(xml.find("<ICVersion>1</ICVersion>"), std::string::npos);

  int id_a = a_->OpenFirstDevice();
  int id_b = b_->OpenFirstDevice();
  ASSERT_GT(id_a, 0);
  ASSERT_GT(id_b, 0);
  EXPECT_EQ(a_->posts.WParams(kStatus).at(0), KLYDLL_STATUS_OPENING);
  EXPECT_EQ(a_->posts.WParams(kStatus).at(1), KLYDLL_STATUS_OPENED_USB2);
  EXPECT_EQ(cable_->PacketSize(0), 127);
  EXPECT_EQ(cable_->Parameter(0, 4), 2000);

  ASSERT_TRUE(a_->posts.WaitFor(kStatus, KLYDLL_STATUS_LINK_UP_USB2));
  ASSERT_TRUE(b_->posts.WaitFor(kStatus, KLYDLL_STATUS_LINK_UP_USB2));
  auto statuses = a_->posts.WParams(kStatus);
  auto up = std::find(statuses.begin(), statuses.end(), KLYDLL_STATUS_LINK_UP);
  ASSERT_NE(up, statuses.end());
  EXPECT_EQ(*(up + 1), KLYDLL_STATUS_LINK_UP_USB2);

  constexpr int kCount = 120;  // more than two batches
  std::thread sender_b([&] {
    for (uint32_t n = 0; n < kCount; ++n) b_->library->SendData(id_b, Packet(n, 2).data());
  });
  for (uint32_t n = 0; n < kCount; ++n) a_->library->SendData(id_a, Packet(n, 1).data());
  sender_b.join();
  auto at_b = ReadPackets(*b_->library, id_b, kCount);
  auto at_a = ReadPackets(*a_->library, id_a, kCount);
  ASSERT_EQ(at_b.size(), size_t{kCount});
  ASSERT_EQ(at_a.size(), size_t{kCount});
  for (uint32_t n = 0; n < kCount; ++n) {
    EXPECT_EQ(at_b[n], Packet(n, 1)) << n;
    EXPECT_EQ(at_a[n], Packet(n, 2)) << n;
  }
  EXPECT_TRUE(a_->posts.WaitFor(kStatus, KLYDLL_STATUS_DATA_SENT));
  EXPECT_TRUE(a_->posts.WaitFor(kStatus, KLYDLL_STATUS_DATA_RECEIVED));
  std::vector<uint8_t> buffer(kPacketSize);
  EXPECT_EQ(-1, a_->library->ReadData(id_a, buffer.data()));
}

TEST_F(LibraryLinkTest, LinkGoesDownWhenThePeersHostStopsAndTheDeviceIsLostOnUnplug) {
  a_->Register();
  b_->Register();
  ASSERT_TRUE(a_->posts.WaitFor(kArrival, 21));
  ASSERT_TRUE(b_->posts.WaitFor(kArrival, 21));
  int id_a = a_->OpenFirstDevice();
  ASSERT_GT(b_->OpenFirstDevice(), 0);
  a_->library->SetApTimeOut(1000);
  b_->library->SetApTimeOut(1000);
  ASSERT_TRUE(a_->posts.WaitFor(kStatus, KLYDLL_STATUS_LINK_UP));

  b_->library->Close8317(1);
  ASSERT_TRUE(a_->posts.WaitFor(kStatus, KLYDLL_STATUS_LINK_DOWN));

  cable_->Unplug(0);
  ASSERT_TRUE(a_->posts.WaitFor(kStatus, KLYDLL_STATUS_DEVICE_LOST));
  EXPECT_EQ(-1, a_->library->ReadData(id_a, std::vector<uint8_t>(kPacketSize).data()));
  // The watcher sees the letters go: removal, and the list is empty.
  ASSERT_TRUE(a_->posts.WaitFor(kRemoval, 20));
  EXPECT_EQ(a_->Xml(), "");
}

// A vanished USB disk answers with whichever error the layer that notices first returns; each of them,
// on the raw handle or on Open.bin, ends in status 3 (before, only 55 did: the rest was retried forever).
TEST(LibraryDeviceGone, EveryDeviceGoneErrorEndsInStatusThree) {
  const uint32_t errors[] = {55, 433, 1167, 1617, 21, 1006, 1117, 121};
  for (bool raw_access : {true, false}) {
    for (uint32_t error : errors) {
      SCOPED_TRACE(std::string(raw_access ? "raw handle, error " : "Open.bin, error ") +
                   std::to_string(error));
      FastClock clock{kSpeed};
      auto cable = std::make_shared<cable::Cable>(RealTimeApTimeout(), &clock);
      LibraryPc pc(cable, 0, kWindows10, [&](platform::VirtualPcConfig& config) {
        config.raw_drive_access = raw_access;
        config.vanished = {error, error};
      });
      pc.Register();
      ASSERT_TRUE(pc.posts.WaitFor(kArrival, 21));
      ASSERT_GT(pc.OpenFirstDevice(), 0);
      cable->Unplug(0);
      EXPECT_TRUE(pc.posts.WaitFor(kStatus, KLYDLL_STATUS_DEVICE_LOST));
    }
  }
}

// After a reset or a resume the cable reports a UNIT ATTENTION to the first command: the verify pass
// asks again instead of dropping the cable for good.
TEST(LibraryUnitAttention, TheVerifyPassKeepsACableThatReportsUnitAttentionOnce) {
  FastClock clock{kSpeed};
  auto cable = std::make_shared<cable::Cable>(RealTimeApTimeout(), &clock);
  LibraryPc pc(cable, 0);
  pc.Register();
  ASSERT_TRUE(pc.posts.WaitFor(kArrival, 21));
  const std::string listed = pc.Xml();
  ASSERT_NE(listed, "");
  cable->InjectFault(0, cable::CommandClass::kAny, {cable::FaultKind::kSense, {6, 0x29, 0x00}});
  EXPECT_EQ(pc.Xml(), listed);
}

TEST_F(LibraryLinkTest, CorruptAndDuplicateReadsAndBusyWritesLoseNothing) {
  a_->Register();
  b_->Register();
  ASSERT_TRUE(a_->posts.WaitFor(kArrival, 21));
  ASSERT_TRUE(b_->posts.WaitFor(kArrival, 21));
  int id_a = a_->OpenFirstDevice();
  int id_b = b_->OpenFirstDevice();
  ASSERT_TRUE(a_->posts.WaitFor(kStatus, KLYDLL_STATUS_LINK_UP));
  cable_->CorruptNextReads(1, 2);
  cable_->DuplicateNextReads(1, 2);
  cable_->InjectFault(0, cable::CommandClass::kWritePacket, {cable::FaultKind::kSense, {9, 0x88, 0}}, 3);
  constexpr int kCount = 40;
  for (uint32_t n = 0; n < kCount; ++n) a_->library->SendData(id_a, Packet(n, 3).data());
  auto at_b = ReadPackets(*b_->library, id_b, kCount);
  ASSERT_EQ(at_b.size(), size_t{kCount});
  for (uint32_t n = 0; n < kCount; ++n) EXPECT_EQ(at_b[n], Packet(n, 3)) << n;
  std::vector<uint8_t> buffer(kPacketSize);
  EXPECT_EQ(-1, b_->library->ReadData(id_b, buffer.data()));
}

// Two Windows 9x PCs: the cable is found through ASPI, and the id the device info reports opens the
// channel, although every refresh rebuilds the list.
class Win9xLinkTest : public TwoPcTest {
 protected:
  Win9xLinkTest() : TwoPcTest(RealTimeApTimeout(), kWindows98) {}
};

TEST_F(Win9xLinkTest, BothPcsOpenTheChannelAndMovePackets) {
  a_->Register();
  b_->Register();
  ASSERT_TRUE(a_->posts.WaitFor(kArrival, 21));
  ASSERT_TRUE(b_->posts.WaitFor(kArrival, 21));
  ASSERT_TRUE(a_->library->win9x());
  int id_a = a_->OpenFirstDevice();
  int id_b = b_->OpenFirstDevice();
  ASSERT_GT(id_a, 0);
  ASSERT_GT(id_b, 0);
  ASSERT_TRUE(a_->posts.WaitFor(kStatus, KLYDLL_STATUS_LINK_UP));
  ASSERT_TRUE(b_->posts.WaitFor(kStatus, KLYDLL_STATUS_LINK_UP));
  constexpr int kCount = 8;
  for (uint32_t n = 0; n < kCount; ++n) {
    ASSERT_GT(a_->library->SendData(id_a, Packet(n, 1).data()), 0);
    ASSERT_GT(b_->library->SendData(id_b, Packet(n, 2).data()), 0);
  }
  auto at_b = ReadPackets(*b_->library, id_b, kCount);
  auto at_a = ReadPackets(*a_->library, id_a, kCount);
  ASSERT_EQ(at_b.size(), size_t{kCount});
  ASSERT_EQ(at_a.size(), size_t{kCount});
  for (uint32_t n = 0; n < kCount; ++n) {
    EXPECT_EQ(at_b[n], Packet(n, 1)) << n;
    EXPECT_EQ(at_a[n], Packet(n, 2)) << n;
  }
}

// A packet write that the device holds for seconds: the host's other calls on the channel do not
// wait for it, and a clear meanwhile does not let the unit on its way come back.
TEST_F(LibraryLinkTest, HostCallsReturnWhileAWriteIsHeldInTheCable) {
  a_->Register();
  b_->Register();
  ASSERT_TRUE(a_->posts.WaitFor(kArrival, 21));
  ASSERT_TRUE(b_->posts.WaitFor(kArrival, 21));
  int id_a = a_->OpenFirstDevice();
  int id_b = b_->OpenFirstDevice();
  ASSERT_TRUE(a_->posts.WaitFor(kStatus, KLYDLL_STATUS_LINK_UP));

  cable::Fault delay{cable::FaultKind::kDelay};
  delay.delay_ms = 40000;  // cable time: 4 s here, far longer than the calls below take
  cable_->InjectFault(0, cable::CommandClass::kWritePacket, delay);
  ASSERT_EQ(1, a_->library->SendData(id_a, Packet(0, 1).data()));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (cable_->HeldCommands(0) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_EQ(cable_->HeldCommands(0), 1u);

  std::vector<uint8_t> buffer(kPacketSize);
  EXPECT_EQ(2, a_->library->SendData(id_a, Packet(1, 1).data()));  // the unit in transit counts
  EXPECT_EQ(KLYDLL_NOTHING_THERE, a_->library->ReadData(id_a, buffer.data()));
  a_->library->FreeTxRxQueue(id_a);
  EXPECT_EQ(0, a_->library->SendData(id_a, nullptr));
  EXPECT_EQ(cable_->HeldCommands(0), 1u) << "a call waited for the device";

  cable_->ReleaseHeldCommands();
  // The held unit reaches the peer (the device had it); the cleared one does not, and the channel
  // keeps nothing of either.
  ASSERT_EQ(ReadPackets(*b_->library, id_b, 1).size(), 1u);
  ASSERT_EQ(1, a_->library->SendData(id_a, Packet(2, 1).data()));
  auto next = ReadPackets(*b_->library, id_b, 1);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0], Packet(2, 1));
}

}  // namespace
}  // namespace halvex::devlib
