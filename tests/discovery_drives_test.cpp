// Discovery on a virtual PC with the drives of a real one around the cable: it touches only what can be
// the cable (no fixed or network drive), sends vendor commands to none of the others, and raises no
// "No disk" box on an empty card reader; with and without administrator rights.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "cable/cable.h"
#include "devlib/device_port_system.h"
#include "devlib/discovery.h"
#include "devlib/tests/library_fixture.h"
#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_pc.h"

namespace halvex::devlib {
namespace {

using platform::DriveType;
using platform::StorageBus;

bool IsVendorCommand(const std::vector<uint8_t>& cdb) {
  return cdb.size() == 16 && cdb[14] == 'K' && cdb[15] == 'L';
}

TEST(DiscoveryOnARealPcsDrives, TouchesOnlyWhatCanBeTheCableAndSendsOthersNoVendorCommand) {
  for (bool raw_access : {true, false}) {
    SCOPED_TRACE(raw_access ? "administrator" : "standard user");
    testing::FastClock clock(100);
    auto cable = std::make_shared<cable::Cable>(cable::CableConfig{}, &clock);
    platform::testing::TempFolder folder("discovery");
    platform::VirtualPcConfig config;
    config.root = folder.path();
    config.version = {true, platform::kWindowsNt, 10, 0};
    config.raw_drive_access = raw_access;
    config.cable = std::shared_ptr<platform::CableEndpoint>(cable, &cable->end(0));
    config.drives = {
        {'D', DriveType::kFixed, 2048, "WDC", StorageBus::kSata, true},           // small fixed partition
        {'G', DriveType::kRemovable, 16384, "Kingston", StorageBus::kUsb, true},  // a USB stick
        {'H', DriveType::kRemovable, 2048, "Generic", StorageBus::kUsb, false},   // card reader, no card
        {'L', DriveType::kRemovable, 0, "Lexar", StorageBus::kUsb, false},        // another, no card
        {'K', DriveType::kRemovable, 2048, "Iomega", StorageBus::kSata, true},    // internal removable bay
        {'N', DriveType::kRemote, 2048, "", StorageBus::kUnknown, true},          // a mapped network drive
    };
    platform::VirtualPc pc(config);
    SystemDevicePort port(pc, nullptr);
    DeviceIdSource ids;
    DriveLetterList list(port, ids);

    list.FullScan();
    ASSERT_EQ(list.entries().size(), 1u);
    EXPECT_EQ(list.entries()[0].letters[0], 'E');
    if (raw_access) {
      EXPECT_EQ(list.entries()[0].letters[1], 'F') << "the CD-ROM unit";
    }

    std::vector<char> touched = pc.virtual_drives().TouchedLetters();
    for (char letter : {'C', 'D', 'N'}) {
      EXPECT_EQ(std::count(touched.begin(), touched.end(), letter), 0) << letter;
    }
    for (const auto& command : pc.virtual_drives().PlainDriveCommands()) {
      EXPECT_FALSE(IsVendorCommand(command.cdb)) << command.letter << " got " << int{command.cdb[0]};
    }
    EXPECT_EQ(pc.virtual_drives().NoDiskBoxes(), 0);
  }
}

}  // namespace
}  // namespace halvex::devlib
