// Device objects on two virtual PCs plugged into halvex-cable over its sockets (Linux): one PC takes
// its cable from the environment and uses pass-through, the other the user-mode channel; a unit goes
// from one to the other, and stopping the daemon unplugs both.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devlib/device_object.h"
#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/virtual_pc.h"

namespace halvex::devlib {
namespace {

class Daemon {
 public:
  explicit Daemon(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv{const_cast<char*>(HALVEX_CABLE_PROGRAM)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(HALVEX_CABLE_PROGRAM, argv.data());
      _exit(127);
    }
    close(out[1]);
    stdout_ = out[0];
  }
  ~Daemon() {
    if (pid_ > 0 && !stopped_) Stop();
    if (stdout_ >= 0) close(stdout_);
  }
  // Waits up to 10 s for the line that says both ends accept connections.
  bool Ready() {
    std::string line;
    char c = 0;
    while (line.find('\n') == std::string::npos) {
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0 || read(stdout_, &c, 1) != 1) return false;
      line += c;
    }
    return line.rfind("halvex-cable ready", 0) == 0;
  }
  void Stop() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    stopped_ = true;
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  bool stopped_ = false;
};

std::unique_ptr<DeviceObject> OpenOn(platform::VirtualPc& pc, char letter) {
  auto device = std::make_unique<DeviceObject>(DeviceEnvironment{&pc, nullptr, nullptr, {}});
  device->SetTarget(letter, 0, -1, -1);
  EXPECT_TRUE(device->Open(0));
  return device;
}

TEST(DeviceThroughHalvexCable, UnitBetweenTwoPcsAndUnplugOnStop) {
  platform::testing::TempFolder folder("device-daemon");
  std::string a = (folder.path() / "a.sock").string(), b = (folder.path() / "b.sock").string();
  Daemon daemon({"--a", a, "--b", b});
  ASSERT_TRUE(daemon.Ready());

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
  config_b.version = {true, 2, 5, 1};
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

  daemon.Stop();
  EXPECT_EQ(device_a->TestUnitReady(), result::kNoDevice);
  EXPECT_EQ(pc_a.drives().LogicalDriveMask() & (1u << ('G' - 'A')), 0u);
}

}  // namespace
}  // namespace halvex::devlib
#endif
