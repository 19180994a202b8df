// The library's ASPI executor and queries on a Windows 9x virtual PC, whose ASPI layer reaches the
// simulated cable (adapter 0, target 0, one LUN per cable unit).
#include "devlib/win9x_aspi.h"

#include <gtest/gtest.h>

#include "cable/cable.h"
#include "devlib/device_object.h"
#include "devlib/tests/library_fixture.h"

namespace halvex::devlib {
namespace {

constexpr platform::SystemVersion kWindows98{true, platform::kWindows9x, 4, 10};

// Members are built in the order declared, which matters: the virtual PC takes a pointer to the
// cable's end 0 that shares ownership of the whole cable, and the executor takes the ASPI layer
// that belongs to that PC.
struct AspiFixture {
  explicit AspiFixture(platform::SystemVersion version = kWindows98)
      : cable(std::make_shared<cable::Cable>()),
        pc(version, 100, std::shared_ptr<platform::CableEndpoint>(cable, &cable->end(0))),
        aspi(pc.aspi()) {}
  std::shared_ptr<cable::Cable> cable;
  testing::FastPc pc;
  Win9xAspi aspi;
};

// Opcode 0xF0 lies in the range SCSI leaves to vendors (0xC0 to 0xFF), so it has no standard
// meaning for an ordinary drive.
const std::array<uint8_t, 16> kReadChipCode = {0xF0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'K', 'L'};

TEST(Win9xAspiTest, AddressesAndTypeNames) {
  // The adapter sits from bit 16 up and the LUN in the lowest bits: 2 * 65536 + 1 is 0x20001,
  // hence adapter 2, target 0, LUN 1.
  platform::AspiAddress a = SplitAspiAddress(2 * 65536 + 1);
  EXPECT_EQ(a.host_adapter, 2);
  EXPECT_EQ(a.target, 0);
  EXPECT_EQ(a.lun, 1);
  EXPECT_EQ(PeripheralTypeName(5), "CD-ROM device");
  EXPECT_EQ(PeripheralTypeName(0), "Disk Device");
  EXPECT_EQ(PeripheralTypeName(30), "Reserved (high)");
  EXPECT_EQ(PeripheralTypeName(31), "Unknown or no device type");
  // A type without a name gives an empty string, unlike 31, whose name says that the type is
  // unknown.
  EXPECT_EQ(PeripheralTypeName(11), "");
}

TEST(Win9xAspiTest, WithoutTheAspiLayerNothingIsReady) {
  AspiFixture f({true, platform::kWindowsNt, 10, 0});
  EXPECT_EQ(0, f.aspi.Initialise());
  std::array<uint8_t, 12> reply{};
  EXPECT_EQ(1, f.aspi.Execute(0, kReadChipCode, Direction::kIn, reply, 5));
  // Before a successful Initialise this answers 0, while a failed query after it answers 1, so 0
  // alone does not prove a CD-ROM.
  EXPECT_EQ(0, f.aspi.IsNotCdrom(0));
  EXPECT_EQ(255, f.aspi.Int13UnitOf(0));
  EXPECT_EQ(std::nullopt, f.aspi.DriveMapQuery('E'));
}

TEST(Win9xAspiTest, CommandsReachTheCableOnceInitialised) {
  AspiFixture f;
  std::array<uint8_t, 12> reply{};
  EXPECT_EQ(1, f.aspi.Execute(0, kReadChipCode, Direction::kIn, reply, 5));  // refused until initialised
  ASSERT_EQ(1, f.aspi.Initialise());
  EXPECT_EQ(1, f.aspi.adapter_count());
  EXPECT_EQ(0, f.aspi.Execute(0, kReadChipCode, Direction::kIn, reply, 5));
  EXPECT_EQ((std::array<uint8_t, 4>{reply[0], reply[1], reply[2], reply[3]}),
            (std::array<uint8_t, 4>{0x00, 0x00, 0x83, 0x17}));

  // Check condition turns into the vendor code; a failed read leaves the buffer untouched.
  f.cable->InjectFault(0, cable::CommandClass::kAny, {cable::FaultKind::kSense, {9, 0x87, 0}});
  std::array<uint8_t, 12> untouched;
  // Bytes 0 and 1 of a good reply are 0x00, so a zeroed buffer could hide a write; 0xEE cannot be
  // mistaken for them.
  untouched.fill(0xEE);
  EXPECT_EQ(0xB00C, f.aspi.Execute(0, kReadChipCode, Direction::kIn, untouched, 5));
  EXPECT_EQ(untouched[0], 0xEE);
  EXPECT_EQ(2, f.aspi.Execute(2 * 65536, kReadChipCode, Direction::kIn, untouched, 5));  // no such adapter
  EXPECT_EQ(untouched[11], 0xEE);
}

TEST(Win9xAspiTest, DeviceTypeDiskUnitAndDriveMap) {
  AspiFixture f;
  ASSERT_EQ(1, f.aspi.Initialise());
  EXPECT_EQ(1, f.aspi.IsNotCdrom(0));          // the cable's disk
  EXPECT_EQ(0, f.aspi.IsNotCdrom(1));          // its CD-ROM unit
  EXPECT_EQ(1, f.aspi.IsNotCdrom(5 * 65536));  // a failed query does not count as a CD-ROM
  EXPECT_EQ(0x81, f.aspi.Int13UnitOf(0));
  EXPECT_EQ(255, f.aspi.Int13UnitOf(1));
  // The letter is accepted in lower case, and the answer is the unit that Int13UnitOf gives for
  // address 0.
  EXPECT_EQ(std::optional<uint8_t>(0x81), f.aspi.DriveMapQuery('e'));
  EXPECT_EQ(std::nullopt, f.aspi.DriveMapQuery('G'));  // reported as 0xFF: no unit
}

TEST(Win9xAspiTest, ADeviceGivenOnlyByItsAspiAddressIsIdentified) {
  AspiFixture f;
  ASSERT_EQ(1, f.aspi.Initialise());
  DeviceObject device(DeviceEnvironment{&f.pc, &f.aspi, nullptr, {}});
  device.SetTarget(0, 0, 0, -1);
  EXPECT_TRUE(device.IsLinkChip());
  EXPECT_TRUE(device.Open(0));
  std::array<uint8_t, 1024> block{};
  EXPECT_EQ(0, device.ReadInformationBlock(block));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), 3), "Int");

  DeviceObject nowhere(DeviceEnvironment{&f.pc, &f.aspi, nullptr, {}});
  // Only the third argument differs from the device above: -1 in place of address 0 leaves no
  // device to ask, so opening and identification both fail.
  nowhere.SetTarget(0, 0, -1, -1);
  EXPECT_FALSE(nowhere.Open(0));
  EXPECT_FALSE(nowhere.IsLinkChip());
}

}  // namespace
}  // namespace halvex::devlib
