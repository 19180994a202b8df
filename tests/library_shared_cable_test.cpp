// The shipped lib8317TR.so on a virtual PC whose cable end is served by halvex-cable (Linux): the
// library's watcher finds the cable at load, and a host's calls open and use the channel.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "8317TR.h"
#include "platform/tests/virtual_pc_fixture.h"

namespace {

// halvex-cable serving both ends at two socket paths; stopped (SIGTERM) when destroyed.
class CableDaemon {
 public:
  CableDaemon(const std::string& a, const std::string& b) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl(HALVEX_CABLE_PROGRAM, HALVEX_CABLE_PROGRAM, "--a", a.c_str(), "--b", b.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    stdout_ = out[0];
  }
  ~CableDaemon() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) close(stdout_);
  }
  // The line that says both ends accept connections, within 10 s.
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

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
};

template <typename Function>
Function* Find(void* library, const char* name) {
  return reinterpret_cast<Function*>(dlsym(library, name));
}

TEST(LibrarySharedCableTest, WatcherFindsTheCableAndTheChannelOpens) {
  halvex::platform::testing::TempFolder folder("library-daemon");
  const std::string a = (folder.path() / "a.sock").string(), b = (folder.path() / "b.sock").string();
  CableDaemon daemon(a, b);
  ASSERT_TRUE(daemon.Ready());
  setenv("HALVEX_PC_ROOT", (folder.path() / "pc").c_str(), 1);
  setenv("HALVEX_VIRTUAL_CABLE", a.c_str(), 1);

  void* library = dlopen(HALVEX_8317TR_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr);
  auto read_info = Find<decltype(KlyDll_ReadDeviceInfo)>(library, "KlyDll_ReadDeviceInfo");
  auto open = Find<decltype(KlyDll_Open8317)>(library, "KlyDll_Open8317");
  auto set_timeout = Find<decltype(KlyDll_SetApTimeOut)>(library, "KlyDll_SetApTimeOut");
  auto send = Find<decltype(KlyDll_SendData)>(library, "KlyDll_SendData");
  auto close_channel = Find<decltype(KlyDll_Close8317)>(library, "KlyDll_Close8317");

  std::vector<char> xml(4096);
  int found = 0;
  for (int i = 0; i < 100 && found != 1; ++i) {
    found = read_info(xml.data(), static_cast<int>(xml.size()));
    if (found != 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(found, 1);
  EXPECT_NE(std::string(xml.data()).find("<klydevid>1</klydevid><klysn>HLX8317000000001</klysn><klydrive>EF"),
            std::string::npos)
      << xml.data();
  EXPECT_EQ(1, open(1));
  EXPECT_EQ(1, set_timeout(10000));
  std::vector<unsigned char> packet(KLYDLL_PACKET_SIZE, 7);
  EXPECT_GE(send(1, packet.data()), 0);
  close_channel(1);
  dlclose(library);
  unsetenv("HALVEX_VIRTUAL_CABLE");
}

}  // namespace
