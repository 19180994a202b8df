// Two PCs, each with its own library instance on its own virtual PC, joined by one simulated cable.
// Time on both PCs and in the cable runs `kSpeed` times faster than real time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "cable/cable.h"
#include "devlib/device_port_system.h"
#include "devlib/library_instance.h"
#include "devlib/tests/library_fixture.h"

namespace halvex::devlib::testing {

inline constexpr uint32_t kSpeed = 10;

inline constexpr platform::SystemVersion kWindows10{true, platform::kWindowsNt, 10, 0};
inline constexpr platform::SystemVersion kWindows98{true, platform::kWindows9x, 4, 10};

struct LibraryPc {
  LibraryPc(std::shared_ptr<cable::Cable> cable, int end, platform::SystemVersion version = kWindows10,
            const std::function<void(platform::VirtualPcConfig&)>& adjust = {})
      : pc(version, kSpeed, std::shared_ptr<platform::CableEndpoint>(cable, &cable->end(end)), adjust),
        aspi(pc.aspi()),
        port(pc, &aspi),
        library(std::make_unique<LibraryInstance>(pc, port, posts.Poster(), LibraryOptions{}, &aspi)) {}

  void Register() { library->RegistryDeviceNotify(kHostWindow, kArrival, kRemoval, kStatus); }
  std::string Xml() {
    std::string buffer(8192, '\0');
    return library->ReadDeviceInfo(buffer.data(), static_cast<int>(buffer.size())) == 1 ? buffer.c_str() : "";
  }
  // The host's start sequence on arrival: device id from the XML, open, time-out, empty queues.
  int OpenFirstDevice() {
    std::smatch match;
    std::string xml = Xml();
    if (!std::regex_search(xml, match, std::regex("<klydevid>([0-9]+)</klydevid>"))) return 0;
    int id = std::stoi(match[1]);
    if (library->Open8317(id) != 1) return 0;
    library->SetApTimeOut(10000);
    library->FreeTxRxQueue(id);
    return id;
  }

  FastPc pc;
  Win9xAspi aspi;  // the device objects' transport on Windows 9x, as the shared library binds it
  SystemDevicePort port;
  PostRecorder posts;
  std::unique_ptr<LibraryInstance> library;
};

// The cable's clock runs kSpeed times fast: its default AP time-out of 10 s would end a link after 1 s
// of real time without polls, which a library worker can wait for the CPU on a loaded machine. Until
// a host sets its own, the time-out is 10 s of real time.
inline cable::CableConfig RealTimeApTimeout() {
  cable::CableConfig config;
  config.ap_timeout_ms = 10000 * kSpeed;
  return config;
}

class TwoPcTest : public ::testing::Test {
 protected:
  explicit TwoPcTest(cable::CableConfig config = RealTimeApTimeout(),
                     platform::SystemVersion version = kWindows10)
      : cable_(std::make_shared<cable::Cable>(config, &cable_clock_)),
        a_(std::make_unique<LibraryPc>(cable_, 0, version)),
        b_(std::make_unique<LibraryPc>(cable_, 1, version)) {}
  ~TwoPcTest() override {
    a_.reset();
    b_.reset();
  }

  FastClock cable_clock_{kSpeed};
  std::shared_ptr<cable::Cable> cable_;
  std::unique_ptr<LibraryPc> a_, b_;
};

}  // namespace halvex::devlib::testing
