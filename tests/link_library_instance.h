// The LinkLibrary bound to a library instance of its own, on the same PC as the program: what the
// two-PC tests use to run two programs, each with its own library, in one process.
#pragma once

#include <memory>

#include "devlib/device_port_system.h"
#include "devlib/library_instance.h"
#include "tray/link_library.h"

namespace halvex::tray {

class InstanceLinkLibrary : public LinkLibrary {
 public:
  // The instance posts its messages to windows of `pc`'s ui.
  explicit InstanceLinkLibrary(platform::Platform& pc, devlib::LibraryOptions options = {})
      : devices_(pc, nullptr),
        instance_(std::make_unique<devlib::LibraryInstance>(
            pc, devices_,
            [&pc](uintptr_t window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
              pc.window_messages().Post(window, message, wparam, lparam);
            },
            options)) {}

  devlib::LibraryInstance& instance() { return *instance_; }

  void RegistryDeviceNotify(uintptr_t window, uint32_t arrival, uint32_t removal, uint32_t status) override {
    instance_->RegistryDeviceNotify(window, arrival, removal, status);
  }
  int32_t ReadDeviceInfo(char* buffer, int32_t size) override {
    return instance_->ReadDeviceInfo(buffer, size);
  }
  int32_t Open8317(int32_t id) override { return instance_->Open8317(id); }
  int32_t Close8317(int32_t id) override { return instance_->Close8317(id); }
  int32_t SendData(int32_t id, const uint8_t* packet) override { return instance_->SendData(id, packet); }
  int32_t ReadData(int32_t id, uint8_t* packet) override { return instance_->ReadData(id, packet); }
  void FreeTxRxQueue(int32_t id) override { instance_->FreeTxRxQueue(id); }
  int32_t ReadPacketSize() override { return devlib::LibraryInstance::ReadPacketSize(); }
  int32_t SetPacketSize(int32_t value) override { return instance_->SetPacketSize(value); }
  int32_t SetApTimeOut(int32_t ms) override { return instance_->SetApTimeOut(ms); }

 private:
  devlib::SystemDevicePort devices_;
  std::unique_ptr<devlib::LibraryInstance> instance_;
};

}  // namespace halvex::tray
