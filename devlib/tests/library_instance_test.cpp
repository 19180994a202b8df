// A library instance against scripted drives: registration and the watcher's messages, discovery
// and the device-info XML, the setting calls and the exports' answers.
#include "devlib/library_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>

#include "devlib/tests/fake_devices.h"
#include "devlib/tests/library_fixture.h"

namespace halvex::devlib {
namespace {

using namespace testing;

class LibraryTest : public ::testing::Test {
 protected:
  void Start(bool workers = false) {
    LibraryOptions options;
    options.start_watcher = false;
    options.start_channel_workers = workers;
    library = std::make_unique<LibraryInstance>(pc, port, posts.Poster(), options);
    library->WatcherStart();
  }
  void Register() { library->RegistryDeviceNotify(kHostWindow, kArrival, kRemoval, kStatus); }
  void Polls(int count) {
    for (int i = 0; i < count; ++i) library->WatcherPoll();
  }
  std::string Xml() {
    std::vector<char> buffer(4096, 'x');
    if (library->ReadDeviceInfo(buffer.data(), static_cast<int>(buffer.size())) != 1) return "(none)";
    return buffer.data();
  }
  // Two units of one cable: E the disk (slot 0), F the second unit (slot 1).
  void TwoUnitCable() {
    port.drive('E').unit_count = 2;
    FakeDrive& f = port.drive('F');
    f.unit_index = 1;
    f.unit_count = 2;
  }

  FakeDevicePort port;
  FastPc pc;
  PostRecorder posts;
  std::unique_ptr<LibraryInstance> library;
};

// The watcher's scan may wait on drives for seconds; the host's calls (on the program's UI thread) do
// not wait for it: it runs on a copy of the list.
TEST_F(LibraryTest, TheHostNeverWaitsForTheWatchersScan) {
  Start();
  library->set_watcher_running(true);
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first{true};
  port.on_set_target = [&](char) {
    if (!first.exchange(false)) return;
    entered.set_value();
    released.wait();
  };
  port.drive('E');
  std::thread watcher([&] { Polls(3); });
  entered.get_future().wait();
  auto xml = std::async(std::launch::async, [&] { return Xml(); });
  EXPECT_EQ(xml.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "the host waited for the scan";
  release.set_value();
  watcher.join();
  EXPECT_EQ(xml.get(), "(none)") << "not listed before the scan ends";
  EXPECT_NE(Xml(), "(none)");
  EXPECT_EQ(port.error_modes.front(), platform::kFailCriticalErrors) << "the scan fails critical errors";
}

TEST_F(LibraryTest, RegistrationPostsArrivalWhenADeviceIsListed) {
  port.drive('E');
  Start();
  EXPECT_TRUE(posts.All().empty());  // nothing registered yet at the first scan
  Register();
  EXPECT_EQ(posts.All(), (std::vector<Posted>{{kHostWindow, kArrival, 21, 0}}));
  Polls(1);  // the mark was consumed at registration
  EXPECT_EQ(posts.All().size(), 1u);
}

// The host registering while the watcher polls: both look at the pending mark, and only one of them
// may tell the host (a second arrival makes the host open the cable and send its switch commands again).
TEST_F(LibraryTest, ARegistrationThatMeetsAPollIsToldOnce) {
  port.drive('E');
  Start();
  std::atomic<bool> registering{true};
  std::atomic<bool> polling{false};
  std::thread watcher([&] {
    while (registering.load()) {
      library->WatcherPoll();
      polling = true;
    }
  });
  while (!polling.load()) std::this_thread::yield();
  constexpr size_t kRegistrations = 20000;
  for (size_t i = 0; i < kRegistrations; ++i) Register();
  registering = false;
  watcher.join();
  EXPECT_EQ(posts.WParams(kArrival).size(), kRegistrations);
}

TEST_F(LibraryTest, WatcherScansOnTheThirdDifferingPollOnly) {
  Start();
  Register();
  EXPECT_TRUE(posts.All().empty());
  Polls(1);  // unchanged poll: the pending mark finds nothing listed and is cleared

  port.drive('E');
  Polls(2);
  EXPECT_TRUE(posts.All().empty());
  Polls(1);
  EXPECT_EQ(posts.WParams(kArrival), std::vector<uintptr_t>{21});
  EXPECT_NE(Xml().find("<klydevid>1</klydevid>"), std::string::npos);

  // A letter that shows at two polls only and is gone again causes nothing.
  posts.Clear();
  port.drive('G');
  Polls(2);
  port.Unplug('G');
  int made_before = port.made[2];
  Polls(5);
  EXPECT_TRUE(posts.All().empty());
  EXPECT_EQ(made_before, port.made[2]);
}

TEST_F(LibraryTest, RemovalOfAnyDriveIsReported) {
  port.drive('E');
  FakeDrive& stick = port.drive('G');
  stick.chip_id = 0x12340000;  // another maker's USB stick
  Start();
  Register();
  posts.Clear();
  port.Unplug('G');
  Polls(3);
  EXPECT_EQ(posts.All(), (std::vector<Posted>{{kHostWindow, kRemoval, 20, 0}}));
  EXPECT_NE(Xml().find("<klydrive>E</klydrive>"), std::string::npos);
}

TEST_F(LibraryTest, DeviceInfoXmlIsExact) {
  TwoUnitCable();
  for (char letter : {'E', 'F'}) {
    FakeDrive& d = port.drive(letter);
    d.chip_record = {0x00, 0x00, 0x83, 0x17, 0x00, 0x0A, '0', '8', '0', '8', '2', '2'};
    d.generation = 1;
    d.serial = "KL0123456789ABCD";
    d.vid = 0x0E0F;
    d.pid = 0x8317;
    d.all_capacity = 0xFFFFFFFE;
  }
  Start();
  const std::string expected =
      "<klydevice0><klydevid>1</klydevid><klysn>KL0123456789ABCD</klysn><klydrive>EF</klydrive>"
      "<klychipversion>00008317000A303830383232</klychipversion><klyusbvid>0E0F</klyusbvid>"
      "<klyusbpid>8317</klyusbpid><klyallcap>-2</klyallcap><ICVersion>1</ICVersion></klydevice0>";
  EXPECT_EQ(Xml(), expected);

  std::vector<char> buffer(expected.size() + 1, 'x');
  EXPECT_EQ(-1, library->ReadDeviceInfo(buffer.data(), static_cast<int>(expected.size())));
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(1, library->ReadDeviceInfo(buffer.data(), static_cast<int>(buffer.size())));
  EXPECT_EQ(std::string(buffer.data(), expected.size()), expected);
  EXPECT_EQ(buffer.back(), '\0');
  EXPECT_EQ(-1, library->ReadDeviceInfo(nullptr, 100));
}

TEST_F(LibraryTest, NoDeviceLeavesTheBufferUntouched) {
  Start();
  char buffer[8] = "keep";
  EXPECT_EQ(0, library->ReadDeviceInfo(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "keep");
}

TEST_F(LibraryTest, DrivesAreIdentifiedInTheSizeWindowOnly) {
  struct Case {
    uint32_t kib;
    bool listed;
  } cases[] = {{128, false}, {129, true}, {2048, true}, {4095, true}, {4096, false}};
  for (const Case& c : cases) {
    port.drives.clear();
    port.drive('E').total_kib = c.kib;
    Start();
    EXPECT_EQ(c.listed, library->active_list().Count() == 1) << c.kib << " KiB";
  }
}

TEST_F(LibraryTest, UnavailableInformationBlockIsListedForOneUnitOnly) {
  struct Case {
    uint16_t code;
    uint8_t units;
    bool listed;
  } cases[] = {{0x25, 1, true}, {0x13, 0, true}, {0x25, 2, false}, {0xA001, 1, false}};
  for (const Case& c : cases) {
    port.drives.clear();
    FakeDrive& d = port.drive('E');
    d.info_block_result = c.code;
    d.unit_count = c.units;
    Start();
    ASSERT_EQ(c.listed, library->active_list().Count() == 1)
        << std::hex << c.code << " units " << int(c.units);
    if (c.listed) {
      std::string xml = Xml();
      EXPECT_NE(xml.find("<klysn></klysn>"), std::string::npos);
      EXPECT_NE(xml.find("<klyusbvid>0000</klyusbvid><klyusbpid>0000</klyusbpid><klyallcap>0</klyallcap>"),
                std::string::npos);
    }
  }
}

TEST_F(LibraryTest, UnpluggingTheSecondUnitRecreatesTheEntryWithANewId) {
  TwoUnitCable();
  Start();
  Register();
  EXPECT_NE(Xml().find("<klydevid>1</klydevid><klysn>SERIAL0000000001</klysn><klydrive>EF</klydrive>"),
            std::string::npos);
  posts.Clear();
  port.Unplug('F');
  Polls(3);
  EXPECT_EQ(posts.WParams(kRemoval), std::vector<uintptr_t>{20});
  std::string xml = Xml();
  EXPECT_NE(xml.find("<klydevid>2</klydevid><klysn>SERIAL0000000001</klysn><klydrive>E</klydrive>"),
            std::string::npos)
      << xml;
  EXPECT_EQ(xml.find("klydevice1"), std::string::npos);
}

// A replug quicker than the watcher's three polls leaves the drive mask as it was; the channel's
// report of the lost device is what tells the watcher the cable went away.
TEST_F(LibraryTest, ACableReplugedBeforeTheWatcherSawItGoIsListedAgain) {
  TwoUnitCable();
  Start();
  library->set_watcher_running(true);  // this test runs the watcher's steps itself
  Register();
  posts.Clear();
  port.Unplug('E');
  port.Unplug('F');
  Polls(1);
  library->PostStatus(KLYDLL_STATUS_DEVICE_LOST, 1);  // as the channel's worker does
  TwoUnitCable();
  Polls(1);
  EXPECT_EQ(posts.WParams(kRemoval), std::vector<uintptr_t>{20});
  EXPECT_EQ(library->active_list().Count(), 0u);
  Polls(1);
  EXPECT_TRUE(posts.WParams(kArrival).empty());  // the change holds for three polls as any other
  Polls(1);
  EXPECT_EQ(posts.WParams(kArrival), std::vector<uintptr_t>{21});
  EXPECT_NE(Xml().find("<klydevid>2</klydevid><klysn>SERIAL0000000001</klysn><klydrive>EF</klydrive>"),
            std::string::npos);

  // A loss reported for a device no longer listed changes nothing.
  posts.Clear();
  library->PostStatus(KLYDLL_STATUS_DEVICE_LOST, 1);
  Polls(4);
  EXPECT_EQ(posts.WParams(kRemoval), std::vector<uintptr_t>{});
  EXPECT_EQ(library->active_list().Count(), 1u);
}

TEST_F(LibraryTest, UnitListedInTheCableTableIsFoundWhateverItsSize) {
  std::array<uint8_t, 512> sector{};
  sector[271 + 13 * 0] = 1;  // the disk: 4 * 3999 blocks
  sector[271 + 13 * 0 + 7] = (4 * 3999) >> 8;
  sector[271 + 13 * 0 + 8] = (4 * 3999) & 0xFF;
  sector[271 + 13 * 1] = 4;  // the CD-ROM unit: last block 0x12345
  sector[271 + 13 * 1 + 6] = 0x01;
  sector[271 + 13 * 1 + 7] = 0x23;
  sector[271 + 13 * 1 + 8] = 0x45;
  port.drive('E').first_info_sector = sector;
  port.drive('E').unit_count = 2;
  FakeDrive& cd = port.drive('F');
  cd.total_kib = 600000;
  cd.last_block = 0x12345;
  cd.unit_index = 1;
  cd.unit_count = 2;
  port.drive('G').total_kib = 600000;  // a big drive the table does not list
  port.drive('G').last_block = 0x54321;
  port.drive('G').serial = "OTHER";
  Start();
  ASSERT_EQ(library->drive_letter_list().capacities().size(), 1u);
  EXPECT_EQ(library->drive_letter_list().capacities()[0].value_a, 3999u);
  EXPECT_NE(Xml().find("<klydrive>EF</klydrive>"), std::string::npos);
  EXPECT_EQ(library->active_list().Count(), 1u);
}

TEST_F(LibraryTest, VerifyPassDropsADeviceThatNoLongerAnswers) {
  port.drive('E');
  Start();
  library->set_watcher_running(true);
  port.drive('E').test_unit_ready = 0xA001;
  EXPECT_EQ(0, library->Open8317(1));
  EXPECT_EQ(0u, library->active_list().Count());
}

TEST_F(LibraryTest, SettingCallsSendTheirParameter) {
  Start();
  EXPECT_EQ(0, library->SetApTimeOut(10000));  // no device
  EXPECT_EQ(0, library->SetPacketSize(127));
  port.drive('E');
  port.drive('F').serial = "SECOND";
  library = nullptr;
  Start();
  struct Case {
    int ms;
    uint16_t sent;
  } cases[] = {{10000, 2000}, {2500, 400}, {500, 200}, {65536 + 3000, 600}, {20000, 2000}, {1999, 200}};
  for (const Case& c : cases) {
    port.parameters.clear();
    EXPECT_EQ(1, library->SetApTimeOut(c.ms));
    EXPECT_EQ(port.parameters, (std::vector<std::pair<uint8_t, uint16_t>>{{4, c.sent}})) << c.ms;
  }
  port.parameters.clear();
  EXPECT_EQ(1, library->SetPacketSize(0x10040));
  EXPECT_EQ(port.parameters, (std::vector<std::pair<uint8_t, uint16_t>>{{5, 0x40}}));
}

TEST_F(LibraryTest, ChannelCallsWithoutAChannel) {
  port.drive('E');
  Start();
  uint8_t packet[kPacketSize] = {};
  EXPECT_EQ(65520, LibraryInstance::ReadPacketSize());
  EXPECT_EQ(-2, library->ReadData(99, nullptr));
  EXPECT_EQ(-4, library->ReadData(99, packet));
  EXPECT_EQ(-4, library->SendData(99, packet));
  EXPECT_EQ(-4, library->SendData(99, nullptr));
  library->FreeTxRxQueue(99);
  EXPECT_EQ(0, library->Open8317(99));

  EXPECT_EQ(1, library->Open8317(1));
  EXPECT_EQ(0, library->SendData(1, nullptr));
  EXPECT_EQ(1, library->SendData(1, packet));
  EXPECT_EQ(2, library->SendData(1, packet));
  EXPECT_EQ(0, library->Open8317(1));  // a second open leaves the first channel alone
  EXPECT_EQ(2, library->SendData(1, nullptr));
  EXPECT_EQ(-1, library->ReadData(1, packet));
  library->FreeTxRxQueue(1);
  EXPECT_EQ(0, library->SendData(1, nullptr));
  library->Close8317(1);
  EXPECT_EQ(-4, library->SendData(1, nullptr));
}

TEST_F(LibraryTest, AChannelWhoseDeviceCannotBeOpenedIsNotRegistered) {
  port.drive('E');
  Start();
  port.drive('E').link->packet_size_poll.result = 0xA002;
  EXPECT_EQ(1, library->Open8317(1));
  EXPECT_EQ(-4, library->SendData(1, nullptr));
}

TEST_F(LibraryTest, AWorkerThatCannotStartFailsTheOpenAndFreesTheId) {
  port.drive('E');
  LibraryOptions options;
  options.start_watcher = false;
  int refusals = 1;
  options.start_channel_thread = [&refusals](std::function<void()> body) {
    if (refusals-- > 0)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
  library = std::make_unique<LibraryInstance>(pc, port, posts.Poster(), options);
  library->WatcherStart();
  EXPECT_EQ(0, library->Open8317(1));
  EXPECT_EQ(KLYDLL_NO_CHANNEL, library->SendData(1, nullptr));
  EXPECT_EQ(1, library->Open8317(1));  // the id was not left reserved
  EXPECT_EQ(0, library->SendData(1, nullptr));
}

TEST_F(LibraryTest, CloseWaitsForTheReadPassInProgress) {
  port.drive('E');
  // A slower clock than the fixture's: Close first pauses 20 ms of real time, then polls for the
  // worker's end for 440 ms; the release below comes after the pause and well within the polls.
  FastPc slow_pc({true, platform::kWindowsNt, 10, 0}, 5);
  LibraryOptions options;
  options.start_watcher = false;
  library = std::make_unique<LibraryInstance>(slow_pc, port, posts.Poster(), options);
  library->WatcherStart();
  // The flags outlive this body: the fake's hook is called by the worker until the library is gone.
  struct Flags {
    std::atomic<bool> in_read{false}, release{false};
  };
  auto flags = std::make_shared<Flags>();
  FakeLink* link = nullptr;
  {
    std::lock_guard lock(port.mutex);
    link = port.drive('E').link.get();
    link->polls.push_back(Reply(wire::PollReplyKind::kUnitsWaiting, 0, 1));
    link->reads.push_back({0, UnitBytes(0, 9)});
    link->before_read = [flags] {
      flags->in_read = true;
      while (!flags->release) std::this_thread::yield();
    };
  }
  ASSERT_EQ(1, library->Open8317(1));
  while (!flags->in_read) std::this_thread::yield();
  std::thread releaser([flags] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    flags->release = true;
  });
  library->Close8317(1);
  // Close came back only after the read in progress had been let go and had taken its unit.
  const bool released = flags->release;
  bool read_done = false;
  {
    std::lock_guard lock(port.mutex);
    read_done = link->reads.empty();
  }
  releaser.join();
  EXPECT_TRUE(released);
  EXPECT_TRUE(read_done);
  EXPECT_EQ(-4, library->ReadData(1, std::vector<uint8_t>(kPacketSize).data()));
  library.reset();  // before slow_pc goes
}

TEST_F(LibraryTest, CloseReturnsWhileTheWorkerIsStuckAndFreesTheChannelLater) {
  port.drive('E');
  Start(/*workers=*/true);
  std::atomic<bool> in_read{false}, release{false};
  {
    std::lock_guard lock(port.mutex);
    FakeLink& link = *port.drive('E').link;
    link.polls.push_back(Reply(wire::PollReplyKind::kUnitsWaiting, 0, 1));
    link.before_read = [&] {
      in_read = true;
      while (!release) std::this_thread::yield();
    };
  }
  ASSERT_EQ(1, library->Open8317(1));
  while (!in_read) std::this_thread::yield();
  library->Close8317(1);  // returns after its bounded wait although the worker is still inside
  EXPECT_EQ(-4, library->SendData(1, nullptr));
  release = true;
  library = nullptr;  // shut-down waits for the retired worker before anything goes
}

}  // namespace
}  // namespace halvex::devlib
