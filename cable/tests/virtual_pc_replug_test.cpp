// A virtual PC with a cable address plugs the cable in whenever it is served: at start, after the
// cable process comes up later, and again after it went away and came back.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "cable/cable_server.h"
#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_pc.h"

// Unix-domain socket paths: Linux only.
#ifndef _WIN32
namespace halvex::cable::testing {
namespace {

constexpr uint32_t kCableLetters = (1u << ('E' - 'A')) | (1u << ('F' - 'A'));

bool WaitUntil(const std::function<bool()>& condition, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return condition();
}

// One run of the cable process: both ends served on fixed socket paths.
struct ServedCable {
  explicit ServedCable(const std::filesystem::path& folder)
      : cable(CableConfig{}), server(cable, {(folder / "a.sock").string(), (folder / "b.sock").string()}) {
    std::string error;
    EXPECT_TRUE(server.Start(&error)) << error;
  }
  Cable cable;
  CableServer server;
};

TEST(VirtualPcReplug, CableDrivesComeAndGoWithTheCableProcess) {
  platform::testing::TempFolder folder("replug");
  platform::VirtualPcConfig config;
  config.root = folder.path() / "pc";
  config.cable_address = (folder.path() / "a.sock").string();
  platform::VirtualPc pc(config);
  auto cable_drives = [&pc] { return (pc.drives().LogicalDriveMask() & kCableLetters) == kCableLetters; };
  auto no_cable_drives = [&pc] { return (pc.drives().LogicalDriveMask() & kCableLetters) == 0; };

  // Started before the cable: no drives, until the cable process is there.
  EXPECT_TRUE(no_cable_drives());
  auto served = std::make_unique<ServedCable>(folder.path());
  EXPECT_TRUE(WaitUntil(cable_drives, 5000));

  for (int replug = 0; replug < 2; ++replug) {
    served.reset();  // the cable process goes away: an unplug
    EXPECT_TRUE(WaitUntil(no_cable_drives, 5000)) << replug;
    served = std::make_unique<ServedCable>(folder.path());
    EXPECT_TRUE(WaitUntil(cable_drives, 5000)) << replug;
    EXPECT_TRUE(WaitUntil([&] { return served->server.Serving(0); }, 5000)) << replug;
  }
}

}  // namespace
}  // namespace halvex::cable::testing
#endif
