// halvex-cable started as a subprocess (Linux): serves SocketCableEndpoints on Unix-domain sockets,
// writes its trace, and stops cleanly on SIGTERM.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "cable/tests/cable_daemon_process.h"
#include "cable/tests/cable_fixture.h"
#include "platform/virtual/cable/socket_cable_endpoint.h"

namespace halvex::cable::testing {
namespace {

namespace fs = std::filesystem;

// Process id and clock ticks keep the socket paths of parallel runs and of successive loop passes
// apart.
struct Folder {
  Folder() {
    path = fs::temp_directory_path() /
           ("halvex-cable-daemon-" + std::to_string(getpid()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

// Offers nothing. The result is empty once the daemon is gone, so index it only while the
// connection is up.
Bytes Poll(platform::CableEndpoint& end) {
  return end.Command(0, Vendor({0xD8, 0x00, 0x03}), DataDirection::kIn, {}, 8).data;
}

TEST(HalvexCableDaemon, ServesBothEndsAndStopsCleanly) {
  for (int stop_signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(stop_signal);
    // Declared first and so removed last, after the endpoints and the daemon object that use its
    // paths.
    Folder folder;
    std::string a = (folder.path / "a.sock").string();
    std::string b = (folder.path / "b.sock").string();
    std::string trace = (folder.path / "trace.txt").string();
    CableDaemonProcess daemon(
        {"--a", a, "--b", b, "--trace", trace, "--ap-timeout-ms", "5000", "--set-b", "units=1"});
    // Reading the ready line first means that the sockets can be connected to without retries.
    EXPECT_EQ(daemon.FirstLine(), "halvex-cable ready a=" + a + " b=" + b + "\n");

    platform::SocketCableEndpoint pc_a(a), pc_b(b);
    ASSERT_TRUE(pc_a.Connect());
    ASSERT_TRUE(pc_b.Connect());
    EXPECT_EQ(pc_a.Describe().size(), 2u);
    EXPECT_EQ(pc_b.Describe().size(), 1u) << "knob for one end";
    // The order matters: A polls before B ever has and gets 0, then B gets 7 because A has polled.
    EXPECT_EQ(Poll(pc_a)[0], 0);
    EXPECT_EQ(Poll(pc_b)[0], 7);

    EXPECT_EQ(daemon.Stop(stop_signal), 0);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    // This failing command comes before the Connected() check, so the endpoint has had reason to
    // notice the loss.
    EXPECT_TRUE(Poll(pc_a).empty());
    EXPECT_FALSE(pc_a.Connected());
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    // The trace is read after the daemon has exited. The CDB is 16 bytes long, with the marker
    // "KL" (4b 4c) in its last two.
    EXPECT_NE(text.str().find("a unit=0 scsi cdb=d8000300000000000000000000004b4c dir=in len=8"),
              std::string::npos)
        << text.str();
  }
}

// Each list fails for its own reason: no --b, an address outside loopback, and a generation value
// that is refused. An empty first line means that no ready line was printed.
TEST(HalvexCableDaemon, RefusesBadOptions) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--a", "tcp:127.0.0.1:0"},
           {"--a", "tcp:0.0.0.0:9", "--b", "tcp:127.0.0.1:0"},
           {"--a", "x", "--b", "y", "--set", "generation=5"},
       }) {
    CableDaemonProcess daemon(args);
    EXPECT_EQ(daemon.FirstLine(), "");
    EXPECT_NE(daemon.Stop(0), 0);
  }
}

}  // namespace
}  // namespace halvex::cable::testing
#endif
