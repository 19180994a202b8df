// Device objects on two virtual PCs against the cable model: identification, the information block,
// a transfer unit from one PC to the other by pass-through and by the user-mode channel, and the
// disc-image service.
#include <gtest/gtest.h>

#include <fstream>

#include "cable/cable.h"
#include "devlib/device_object.h"
#include "devlib/tests/device_test_pc.h"

namespace halvex::devlib {
namespace {

using testing::DevicePc;
using testing::DevicePcOptions;

// The empty deleter makes this a non-owning pointer: the Cable keeps its end, so the model must
// outlive the DevicePc built on it. The tests declare the model first, and destruction in reverse
// order sees to that.
std::shared_ptr<platform::CableEndpoint> EndOf(cable::Cable& model, int end) {
  return std::shared_ptr<platform::CableEndpoint>(&model.end(end), [](platform::CableEndpoint*) {});
}

DevicePcOptions On(cable::Cable& model, int end, bool raw_access = true) {
  DevicePcOptions options;
  options.raw_drive_access = raw_access;
  // A standard user on Windows 10: the raw open is refused, Open.bin carries the link.
  options.end = EndOf(model, end);
  return options;
}

std::unique_ptr<DeviceObject> OpenOn(DevicePc& pc) {
  auto device = std::make_unique<DeviceObject>(pc.environment());
  device->SetTarget('E', 0, -1, -1);
  EXPECT_TRUE(device->Open(0));
  return device;
}

// Bytes 8 to 65527 carry a pattern that depends on position and sequence, so shifted data fails a
// comparison. With sequence 5, byte 8 is 8 * 7 + 5 = 61; values wrap at 256. The first and last 8
// bytes stay 0 except byte 3, which holds the sequence's low byte.
std::vector<uint8_t> Unit(uint32_t sequence) {
  std::vector<uint8_t> unit(65536, 0);
  for (size_t i = 8; i < 65528; ++i) unit[i] = static_cast<uint8_t>(i * 7 + sequence);
  unit[3] = static_cast<uint8_t>(sequence);
  return unit;
}

TEST(DeviceOnCableModel, IdentifiesTheChipAndReadsTheInformationBlock) {
  for (int generation : {0, 1, 2}) {
    for (uint8_t mode : {0, 1}) {
      cable::CableConfig config;
      cable::SetGeneration(config.ends[0], generation);
      config.ends[0].storage_mode = mode;
      cable::Cable model(config);
      DevicePc pc(On(model, 0));
      auto device = OpenOn(pc);
      EXPECT_TRUE(device->IsLinkChip());
      EXPECT_EQ(device->Generation(), static_cast<uint32_t>(generation));
      EXPECT_EQ(device->ReadInformationBlock(), 0) << generation << "/" << int(mode);
      EXPECT_EQ(device->serial(), "HLX8317000000001");
      EXPECT_EQ(device->vid(), 0x4B4C);
      EXPECT_EQ(device->pid(), 0x8317);
      // Both start at 9, so a call that leaves count untouched can't pass the check for 2.
      uint8_t index = 9, count = 9;
      EXPECT_EQ(device->ReadLunInfo(&index, &count), 0);
      EXPECT_EQ(count, 2);
    }
  }
}

TEST(DeviceOnCableModel, GenericVendorAndCdromUnit) {
  cable::CableConfig config;
  config.ends[0].generic_vendor = true;
  cable::Cable model(config);
  DevicePc pc(On(model, 0));
  DeviceObject generic(pc.environment());
  generic.SetTarget('E', 0, -1, -1);
  EXPECT_EQ(generic.ChipId(), 0u);
  DeviceObject both(pc.environment());
  // The second argument is the letter that letter(0) returns here, even though 'F' comes first.
  both.SetTarget('F', 'E', -1, -1);
  EXPECT_EQ(both.letter(0), 'E');
  EXPECT_EQ(pc.drives().TypeOf('F'), platform::DriveType::kCdrom);
}

// Polls both hosts until the model sees each other's host present; returns B's last reply.
PollReply BringLinkUp(DeviceObject& a, DeviceObject& b) {
  // A polls twice because its first poll comes before B has made itself known. The three polls
  // share one reply, so the value returned is what A's second poll left there.
  PollReply reply{};
  a.PollStatus(3, 0, &reply);
  b.PollStatus(3, 0, &reply);
  a.PollStatus(3, 0, &reply);
  return reply;
}

// The order is offer, accept, write, poll, read. A failed ASSERT leaves only this function, so the
// calling test carries on after it.
void SendOneUnit(DeviceObject& a, DeviceObject& b) {
  PollReply reply{};
  BringLinkUp(a, b);
  ASSERT_EQ(a.PollStatus(3, 1, &reply), 0);
  ASSERT_EQ(reply[0], 7) << "the device takes the offer";
  std::vector<uint8_t> sent = Unit(5);
  ASSERT_EQ(a.WritePacket(sent), 0);
  ASSERT_EQ(b.PollStatus(3, 0, &reply), 0);
  ASSERT_EQ(reply[0], 5) << "a unit waits";
  EXPECT_EQ(reply[1] << 8 | reply[2], 1);
  std::vector<uint8_t> got(65536, 0);
  ASSERT_EQ(b.ReadPacket(got), 0);
  EXPECT_EQ(got, sent);
}

TEST(DeviceOnCableModel, TransferUnitByPassThrough) {
  cable::Cable model;
  DevicePc pc_a(On(model, 0)), pc_b(On(model, 1));
  auto a = OpenOn(pc_a);
  auto b = OpenOn(pc_b);
  SendOneUnit(*a, *b);
  // Nothing more waits: a read now fails with the device's sense, not with garbage.
  std::vector<uint8_t> got(65536, 0);
  EXPECT_NE(b->ReadPacket(got), 0);
}

TEST(DeviceOnCableModel, TransferUnitToAUserModePc) {
  cable::Cable model;
  DevicePc pc_a(On(model, 0)), pc_b(On(model, 1, false));
  auto a = OpenOn(pc_a);
  auto b = OpenOn(pc_b);
  ASSERT_FALSE(b->pass_through());
  EXPECT_TRUE(b->IsLinkChip());
  EXPECT_TRUE(model.Announced(1, 0));
  SendOneUnit(*a, *b);
  // And back from the user-mode side.
  SendOneUnit(*b, *a);
}

TEST(DeviceOnCableModel, ServesTheDiscImageTheCdromAsksFor) {
  cable::Cable model;
  DevicePc pc_a(On(model, 0)), pc_b(On(model, 1));
  {
    // The inner block closes the file, and so flushes it, before A serves from it. Each 512-byte
    // sector is filled with the low byte of its number, and 1400 sectors cover the requested 1000
    // to 1299.
    std::ofstream image(pc_a.pc->HostPath("C:\\Program Files\\Halvex\\Tavrin.ISO"), std::ios::binary);
    for (int sector = 0; sector < 1400; ++sector) image << std::string(512, static_cast<char>(sector));
  }
  auto a = OpenOn(pc_a);
  auto b = OpenOn(pc_b);
  BringLinkUp(*a, *b);
  model.RequestIsoSectors(0, 1000, 300);
  PollReply reply{};
  ASSERT_EQ(a->PollStatus(3, 0, &reply), 0);
  ASSERT_EQ(reply[0], 11);
  // Both numbers are big-endian: start 1000 is 00 00 03 E8 and count 300 is 01 2C. ServeIsoRange
  // takes the count first.
  uint32_t start = uint32_t{reply[1]} << 24 | uint32_t{reply[2]} << 16 | uint32_t{reply[3]} << 8 | reply[4];
  uint16_t count = static_cast<uint16_t>(reply[5] << 8 | reply[6]);
  a->ServeIsoRange(count, start);
  std::vector<uint8_t> served = model.IsoData(0);
  ASSERT_EQ(served.size(), 300u * 512);
  // 1000 mod 256 is 232 and 1299 mod 256 is 19, so these two bytes check both ends of the range.
  EXPECT_EQ(served[0], static_cast<uint8_t>(1000));
  EXPECT_EQ(served[299 * 512], static_cast<uint8_t>(1299));
}

}  // namespace
}  // namespace halvex::devlib
