// The ten calls of the device library 8317TR as the tray program uses them. The program binds this to
// the C exports of the loaded library; tests bind it to a library instance or to a fake.
#pragma once

#include <cstdint>

namespace halvex::tray {

// Results of the data calls (the library never throws across its boundary).
namespace link_result {
inline constexpr int32_t kNothing = -1;
inline constexpr int32_t kNullBuffer = -2;
inline constexpr int32_t kNoMemory = -3;
inline constexpr int32_t kNoChannel = -4;
}  // namespace link_result

class LinkLibrary {
 public:
  virtual ~LinkLibrary() = default;
  // `window` is the platform's window handle of the registered form, as an integer.
  virtual void RegistryDeviceNotify(uintptr_t window, uint32_t arrival, uint32_t removal,
                                    uint32_t status) = 0;
  virtual int32_t ReadDeviceInfo(char* buffer, int32_t size) = 0;
  virtual int32_t Open8317(int32_t device_id) = 0;
  virtual int32_t Close8317(int32_t device_id) = 0;
  // `packet` null asks for the transmit queue length; otherwise 65520 bytes are copied and queued.
  virtual int32_t SendData(int32_t device_id, const uint8_t* packet) = 0;
  // Copies the oldest received packet (65520 bytes) into `packet`; the result is the count still queued.
  virtual int32_t ReadData(int32_t device_id, uint8_t* packet) = 0;
  virtual void FreeTxRxQueue(int32_t device_id) = 0;
  virtual int32_t ReadPacketSize() = 0;
  virtual int32_t SetPacketSize(int32_t value) = 0;
  virtual int32_t SetApTimeOut(int32_t milliseconds) = 0;
};

}  // namespace halvex::tray
