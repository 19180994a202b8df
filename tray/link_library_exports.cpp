/*
 * Lets code written against LinkLibrary run on the device library loaded into this process. Each
 * method hands its arguments to one C export and returns that export's result unchanged, negative
 * result codes included. The class keeps no state and takes no lock, so it adds no ordering of its
 * own between calls.
 */
#include "tray/link_library_exports.h"

#include "devlib/include/8317TR.h"

namespace halvex::tray {

void ExportedLinkLibrary::RegistryDeviceNotify(uintptr_t window, uint32_t arrival, uint32_t removal,
                                               uint32_t status) {
  // The interface carries the window handle as an integer; here it becomes a handle again.
  KlyDll_RegistryDeviceNotify(reinterpret_cast<KlyWindowHandle>(window), arrival, removal, status);
}
int32_t ExportedLinkLibrary::ReadDeviceInfo(char* buffer, int32_t size) {
  return KlyDll_ReadDeviceInfo(buffer, size);
}
int32_t ExportedLinkLibrary::Open8317(int32_t id) {
  return KlyDll_Open8317(id);
}
int32_t ExportedLinkLibrary::Close8317(int32_t id) {
  return KlyDll_Close8317(id);
}
int32_t ExportedLinkLibrary::SendData(int32_t id, const uint8_t* packet) {
  return KlyDll_SendData(id, packet);
}
int32_t ExportedLinkLibrary::ReadData(int32_t id, uint8_t* packet) {
  return KlyDll_ReadData(id, packet);
}
void ExportedLinkLibrary::FreeTxRxQueue(int32_t id) {
  KlyDll_FreeTxRxQueue(id);
}
int32_t ExportedLinkLibrary::ReadPacketSize() {
  return KlyDll_ReadPacketSize();
}
int32_t ExportedLinkLibrary::SetPacketSize(int32_t value) {
  return KlyDll_SetPacketSize(value);
}
int32_t ExportedLinkLibrary::SetApTimeOut(int32_t ms) {
  return KlyDll_SetApTimeOut(ms);
}

}  // namespace halvex::tray
