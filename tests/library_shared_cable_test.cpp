// The shipped lib8317TR.so on a virtual PC whose cable end is served by halvex-cable (Linux): the
// library's watcher finds the cable at load, and a host's calls open and use the channel.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "8317TR.h"
#include "platform/tests/virtual_pc_fixture.h"
#include "tests/support/two_programs.h"

namespace {

// The cast trusts the caller's type, so each call takes it by decltype from the declaration in
// 8317TR.h.
template <typename Function>
Function* Find(void* library, const char* name) {
  return reinterpret_cast<Function*>(dlsym(library, name));
}

TEST(LibrarySharedCableTest, WatcherFindsTheCableAndTheChannelOpens) {
  halvex::platform::testing::TempFolder folder("library-daemon");
  halvex::test_support::CableProcess cable(folder.path(), HALVEX_CABLE_PROGRAM);
  ASSERT_TRUE(cable.Plug());
  // Both variables must be set before dlopen, because the library's watcher starts looking for the
  // cable as soon as it loads.
  setenv("HALVEX_PC_ROOT", (folder.path() / "pc").c_str(), 1);
  setenv("HALVEX_VIRTUAL_CABLE", cable.End('a').c_str(), 1);

  // RTLD_NOW makes an unresolved symbol fail here rather than in a later call.
  void* library = dlopen(HALVEX_8317TR_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr);
  auto read_info = Find<decltype(KlyDll_ReadDeviceInfo)>(library, "KlyDll_ReadDeviceInfo");
  auto open = Find<decltype(KlyDll_Open8317)>(library, "KlyDll_Open8317");
  auto set_timeout = Find<decltype(KlyDll_SetApTimeOut)>(library, "KlyDll_SetApTimeOut");
  auto send = Find<decltype(KlyDll_SendData)>(library, "KlyDll_SendData");
  auto close_channel = Find<decltype(KlyDll_Close8317)>(library, "KlyDll_Close8317");

  std::vector<char> xml(4096);
  int found = 0;
  // The watcher runs on its own time, so poll: 100 tries with 50 ms pauses allow about 5 s, ending
  // early on the first answer of 1.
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
  // No host opens the other end, so this checks only that the packet is accepted, not that it
  // arrives.
  std::vector<unsigned char> packet(KLYDLL_PACKET_SIZE, 7);
  EXPECT_GE(send(1, packet.data()), 0);
  close_channel(1);
  // The function pointers above dangle after this, so the channel is closed first.
  dlclose(library);
  unsetenv("HALVEX_VIRTUAL_CABLE");
}

}  // namespace
