// The LinkLibrary bound to the C exports of the 8317TR loaded into this process.
#pragma once

#include "tray/link_library.h"

namespace halvex::tray {

class ExportedLinkLibrary : public LinkLibrary {
 public:
  void RegistryDeviceNotify(uintptr_t window, uint32_t arrival, uint32_t removal, uint32_t status) override;
  int32_t ReadDeviceInfo(char* buffer, int32_t size) override;
  int32_t Open8317(int32_t device_id) override;
  int32_t Close8317(int32_t device_id) override;
  int32_t SendData(int32_t device_id, const uint8_t* packet) override;
  int32_t ReadData(int32_t device_id, uint8_t* packet) override;
  void FreeTxRxQueue(int32_t device_id) override;
  int32_t ReadPacketSize() override;
  int32_t SetPacketSize(int32_t value) override;
  int32_t SetApTimeOut(int32_t milliseconds) override;
};

}  // namespace halvex::tray
