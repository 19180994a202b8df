// Device objects on two virtual PCs plugged into halvex-cable over its sockets (Linux): one PC takes
// its cable from the environment and uses pass-through, the other the user-mode channel; a unit goes
// from one to the other, and stopping the daemon unplugs both.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devlib/device_object.h"
#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_pc.h"
#include "tests/support/two_programs.h"

namespace halvex::devlib {
namespace {

// A failed Open is recorded but the device is still returned: the fatal ASSERT macros can't be
// used in a function that returns a value.
std::unique_ptr<DeviceObject> OpenOn(platform::VirtualPc& pc, char letter) {
  auto device = std::make_unique<DeviceObject>(DeviceEnvironment{&pc, nullptr, nullptr, {}});
  device->SetTarget(letter, 0, -1, -1);
  EXPECT_TRUE(device->Open(0));
  return device;
}

TEST(DeviceThroughHalvexCable, UnitBetweenTwoPcsAndUnplugOnStop) {
  platform::testing::TempFolder folder("device-daemon");
  test_support::CableProcess cable(folder.path(), HALVEX_CABLE_PROGRAM);
  ASSERT_TRUE(cable.Plug());
  const std::string a = cable.End('a'), b = cable.End('b');

  std::filesystem::create_directories(folder.path() / "pc-a");
  setenv("HALVEX_PC_ROOT", (folder.path() / "pc-a").c_str(), 1);
  setenv("HALVEX_VIRTUAL_CABLE", a.c_str(), 1);
  setenv("HALVEX_VIRTUAL_CABLE_LETTER", "G", 1);
  platform::VirtualPc pc_a(platform::VirtualPcConfig::FromEnvironment());
  unsetenv("HALVEX_VIRTUAL_CABLE");
  unsetenv("HALVEX_VIRTUAL_CABLE_LETTER");

  platform::VirtualPcConfig config_b;
  config_b.root = folder.path() / "pc-b";
  config_b.cable_address = b;
  config_b.raw_drive_access = false;
  config_b.version = {true, platform::kWindowsNt, 10, 0};  // a standard user on Windows 10
  platform::VirtualPc pc_b(config_b);

  EXPECT_NE(pc_a.drives().LogicalDriveMask() & (1u << ('G' - 'A')), 0u);
  EXPECT_EQ(pc_a.drives().TypeOf('H'), platform::DriveType::kCdrom);
  auto device_a = OpenOn(pc_a, 'G');
  auto device_b = OpenOn(pc_b, 'E');
  ASSERT_TRUE(device_a->IsLinkChip());
  ASSERT_TRUE(device_b->IsLinkChip());
  ASSERT_FALSE(device_b->pass_through());
  EXPECT_EQ(device_a->ReadInformationBlock(), 0);
  EXPECT_EQ(device_a->serial().size(), 16u);

  PollReply reply{};
  device_a->PollStatus(3, 0, &reply);
  device_b->PollStatus(3, 0, &reply);
  ASSERT_EQ(device_a->PollStatus(3, 1, &reply), 0);
  ASSERT_EQ(reply[0], 7);
  std::vector<uint8_t> unit(65536, 0x3C);
  unit[0] = 1;
  ASSERT_EQ(device_a->WritePacket(unit), 0);
  device_b->PollStatus(3, 0, &reply);
  ASSERT_EQ(reply[0], 5);
  std::vector<uint8_t> got(65536, 0);
  device_b->ReadPacket(got);
  EXPECT_EQ(got, unit);

  cable.Stop();
  EXPECT_EQ(device_a->TestUnitReady(), result::kNoDevice);
  EXPECT_EQ(pc_a.drives().LogicalDriveMask() & (1u << ('G' - 'A')), 0u);
}

}  // namespace
}  // namespace halvex::devlib
#endif
