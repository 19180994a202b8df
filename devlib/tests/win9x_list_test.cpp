// The Win9x device list of a library instance on a Windows 9x PC: cables found at ASPI addresses,
// letters from the drive map or the registry, entries rebuilt with the ids they had.
#include "devlib/win9x.h"

#include <gtest/gtest.h>

#include <limits>

#include "devlib/library_instance.h"
#include "devlib/tests/fake_devices.h"
#include "devlib/tests/library_fixture.h"

namespace halvex::devlib {
namespace {

using namespace testing;

// An ASPI layer with scripted answers.
class FakeAspi : public platform::Aspi {
 public:
  bool Load() override { return loaded = true; }
  bool Loaded() override { return loaded; }
  bool HasEntryPoint(const char*) override { return loaded; }
  uint32_t GetSupportInfo() override { return 0x0101; }
  void Unload() override { loaded = false; }
  platform::AspiScsiResult ExecuteScsi(const platform::AspiScsiRequest&, uint32_t) override { return {}; }
  // An address with no scripted entry gives a default-constructed result, while a known one gives
  // status 1 with its value. LUN 1 is in types but not in units, so the CD-ROM has a device type
  // and no Int 13 drive.
  platform::AspiQueryResult GetDeviceType(const platform::AspiAddress& a) override {
    auto it = types.find(Address(a));
    return it == types.end() ? platform::AspiQueryResult{} : platform::AspiQueryResult{1, it->second};
  }
  platform::AspiQueryResult GetDiskInt13Drive(const platform::AspiAddress& a) override {
    auto it = units.find(Address(a));
    return it == units.end() ? platform::AspiQueryResult{} : platform::AspiQueryResult{1, it->second};
  }
  // An unmapped letter answers the value 0xFF, not an empty optional. Clearing drive_map therefore
  // still looks like a working drive map, but one in which no letter has unit 0x81.
  std::optional<uint8_t> DriveMapUnit(char letter) override {
    auto it = drive_map.find(letter);
    return it == drive_map.end() ? uint8_t{0xFF} : it->second;
  }
  // Packs the three parts into one int key: adapter 0, target 0, LUN 1 gives 1, while target 1,
  // LUN 0 gives 256. The keys of types and units, and the indexes used in port.aspi_targets,
  // follow this packing.
  static int Address(const platform::AspiAddress& a) { return a.host_adapter << 16 | a.target << 8 | a.lun; }

  bool loaded = false;
  std::map<int, uint8_t> types, units;
  std::map<char, uint8_t> drive_map;
};

class Win9xListTest : public ::testing::Test {
 protected:
  Win9xListTest() : pc({true, platform::kWindows9x, 4, 10}), aspi(fake_aspi) {
    // The cable: its disk at adapter 0 LUN 0 (letter E), its CD-ROM at LUN 1.
    port.drive('E');
    port.aspi_targets[0] = 'E';
    port.aspi_targets[1] = 'E';
    fake_aspi.types = {{0, 0}, {1, 5}};
    fake_aspi.units = {{0, 0x81}};
    fake_aspi.drive_map = {{'E', 0x81}};
  }
  void Start() {
    LibraryOptions options;
    options.start_watcher = false;
    library = std::make_unique<LibraryInstance>(pc, port, posts.Poster(), options, &aspi);
    library->WatcherStart();
  }
  std::string Xml() {
    std::vector<char> buffer(4096);
    return library->ReadDeviceInfo(buffer.data(), 4096) == 1 ? buffer.data() : "";
  }

  // The library is built from port, pc, posts and aspi, and aspi from fake_aspi. Members are
  // destroyed in reverse order, so library must stay last and fake_aspi must stay before aspi.
  FakeDevicePort port;
  FastPc pc;
  FakeAspi fake_aspi;
  Win9xAspi aspi;
  PostRecorder posts;
  std::unique_ptr<LibraryInstance> library;
};

TEST_F(Win9xListTest, CableFoundThroughAspiWithItsLetterFromTheDriveMap) {
  Start();
  ASSERT_TRUE(library->win9x());
  EXPECT_TRUE(aspi.ready());
  EXPECT_EQ(library->active_list().Count(), 1u);
  // Every refresh rebuilds the entries, but the device keeps its id; no ICVersion on this list.
  EXPECT_EQ(Xml(),
            "<klydevice0><klydevid>1</klydevid><klysn>SERIAL0000000001</klysn><klydrive>E</klydrive>"
            "<klychipversion>00008317010A303830363133</klychipversion><klyusbvid>1234</klyusbvid>"
            "<klyusbpid>ABCD</klyusbpid><klyallcap>4000</klyallcap></klydevice0>");
  // One slot holds the packed address of the disk and the others stay at -1. The CD-ROM at address
  // 1 takes no slot and makes no second entry.
  EXPECT_EQ(library->active_list().entries()[0].addresses, (std::array<int, 4>{0, -1, -1, -1}));
  EXPECT_EQ(library->Open8317(1), 1);  // the id the device info gave still names the device
}

TEST_F(Win9xListTest, LetterFromTheRegistryWhenTheDriveMapHasNone) {
  fake_aspi.drive_map.clear();
  // The key path spells the serial in lower case, while the device info shows it in upper case, so
  // the lookup has to match them regardless of case.
  auto key = pc.registry().OpenKey(platform::RegistryRoot::kLocalMachine,
                                   "Enum\\SCSI\\HALVEX_DISK\\ROOT&serial0000000001&0", true);
  ASSERT_TRUE(key);
  key->WriteBinary("CurrentDriveLetterAssignment", {'G'});
  Start();
  EXPECT_NE(Xml().find("<klydrive>G</klydrive>"), std::string::npos);
}

// The PC's registry, except that one key cannot be opened.
class RegistryWithALockedKey : public platform::Registry {
 public:
  RegistryWithALockedKey(platform::Registry& inner, std::string locked) : inner_(inner), locked_(locked) {}
  std::unique_ptr<platform::RegistryKey> OpenKey(platform::RegistryRoot root, const std::string& path,
                                                 bool create, uint32_t* error) override {
    // The refusal affects opening alone: KeyExists still forwards to the inner registry, so the
    // key is present there but cannot be read.
    if (path == locked_) return nullptr;
    return inner_.OpenKey(root, path, create, error);
  }
  bool KeyExists(platform::RegistryRoot root, const std::string& path) override {
    return inner_.KeyExists(root, path);
  }
  bool DeleteKeyTree(platform::RegistryRoot root, const std::string& path) override {
    return inner_.DeleteKeyTree(root, path);
  }

 private:
  platform::Registry& inner_;
  std::string locked_;
};

TEST_F(Win9xListTest, AKeyThatCannotBeOpenedEndsTheRegistrySearchWithoutALetter) {
  fake_aspi.drive_map.clear();
  for (const char* device : {"A_DISK", "B_DISK"}) {
    auto key =
        pc.registry().OpenKey(platform::RegistryRoot::kLocalMachine,
                              std::string("Enum\\SCSI\\") + device + "\\ROOT&serial0000000001&0", true);
    ASSERT_TRUE(key);
    key->WriteBinary("CurrentDriveLetterAssignment", {'G'});
  }
  RegistryWithALockedKey registry(pc.registry(), "Enum\\SCSI\\B_DISK");
  DeviceIdSource ids;
  // The list is built without a LibraryInstance, so the test makes the calls itself: the ASPI
  // layer is initialised first, then the letters are refreshed, then the bus is scanned. The cable
  // is still listed, with 0 in place of its letter.
  Win9xList list(port, ids, aspi, &registry);
  ASSERT_EQ(aspi.Initialise(), 1);
  list.LetterRefresh();
  list.ScsiRescan();
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.entries()[0].letters[0], 0);  // not the G that the first key gave
}

TEST(DeviceIdSource, IdsStayPositiveAfterTheLargestInt) {
  // Take returns the current value and then advances. After the largest int it goes on with 1, so
  // ids do not become zero or negative.
  DeviceIdSource ids(std::numeric_limits<int>::max() - 1);
  EXPECT_EQ(ids.Take(), std::numeric_limits<int>::max() - 1);
  EXPECT_EQ(ids.Take(), std::numeric_limits<int>::max());
  EXPECT_EQ(ids.Take(), 1);
  EXPECT_EQ(ids.Take(), 2);
}

TEST_F(Win9xListTest, LosingTheLetterDropsTheEntryAndCountsTheRemoval) {
  Start();
  library->RegistryDeviceNotify(kHostWindow, kArrival, kRemoval, kStatus);
  posts.Clear();
  port.drive('E').present = false;
  for (int i = 0; i < 3; ++i) library->WatcherPoll();
  // The vector comparison also checks the count: three polls after the loss post one removal
  // message between them, not one each.
  EXPECT_EQ(posts.WParams(kRemoval), std::vector<uintptr_t>{20});
  EXPECT_EQ(library->active_list().Count(), 0u);
}

TEST_F(Win9xListTest, ForeignChipIsNotListed) {
  // The drive still answers at its ASPI address with a letter, so the chip id alone keeps it off
  // the list.
  port.drive('E').chip_id = 0x12340000;
  Start();
  EXPECT_EQ(library->active_list().Count(), 0u);
}

}  // namespace
}  // namespace halvex::devlib
