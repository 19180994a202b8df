// A device library instance on its own virtual PC, as the benchmarks use it: registered for the
// status message (it notes link-up), opened on the first cable it lists.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "devlib/device_port_system.h"
#include "devlib/library_instance.h"
#include "platform/virtual/pc/virtual_pc.h"

namespace halvex::devlib {

struct BenchLibraryPc {
  static constexpr uint32_t kStatusMessage = 1029;

  explicit BenchLibraryPc(const platform::VirtualPcConfig& config)
      : pc(config),
        port(pc, nullptr),
        library(pc, port, [this](uintptr_t, uint32_t message, uintptr_t wparam, intptr_t) {
          if (message == kStatusMessage && wparam == KLYDLL_STATUS_LINK_UP) linked = true;
        }) {
    library.RegistryDeviceNotify(1, 1030, 1031, kStatusMessage);
  }
  // Waits up to `ms` for the cable to be listed, then opens it with empty queues.
  bool Open(int ms = 10000) {
    char xml[4096];
    for (int i = 0; i < ms / 5 && library.ReadDeviceInfo(xml, sizeof xml) != 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return library.Open8317(1) == 1 && library.SendData(1, nullptr) == 0;
  }

  platform::VirtualPc pc;
  SystemDevicePort port;
  std::atomic<bool> linked{false};
  LibraryInstance library;
};

}  // namespace halvex::devlib
