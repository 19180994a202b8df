// The ten exports of 8317TR: each forwards to the library instance bound to this process and gives
// the no-device answer when there is none. The instance's calls throw nothing (they answer with the
// call's error code instead), so no exception reaches the host.
#include "devlib/include/8317TR.h"

#include <cstdint>

#include "devlib/exports_process.h"

using halvex::devlib::BoundInstance;
using halvex::devlib::LibraryInstance;

extern "C" {

void KlyDll_RegistryDeviceNotify(KlyWindowHandle window, unsigned int arrival_message,
                                 unsigned int removal_message, unsigned int status_message) {
  if (LibraryInstance* library = BoundInstance())
    library->RegistryDeviceNotify(reinterpret_cast<uintptr_t>(window), arrival_message, removal_message,
                                  status_message);
}

int KlyDll_ReadDeviceInfo(char* buffer, int size) {
  if (!buffer) return -1;
  LibraryInstance* library = BoundInstance();
  return library ? library->ReadDeviceInfo(buffer, size) : 0;
}

int KlyDll_Open8317(int device_id) {
  LibraryInstance* library = BoundInstance();
  return library ? library->Open8317(device_id) : 0;
}

int KlyDll_Close8317(int device_id) {
  LibraryInstance* library = BoundInstance();
  return library ? library->Close8317(device_id) : 0;
}

int KlyDll_SendData(int device_id, const unsigned char* packet) {
  LibraryInstance* library = BoundInstance();
  return library ? library->SendData(device_id, packet) : KLYDLL_NO_CHANNEL;
}

int KlyDll_ReadData(int device_id, unsigned char* packet) {
  if (!packet) return KLYDLL_NULL_BUFFER;
  LibraryInstance* library = BoundInstance();
  return library ? library->ReadData(device_id, packet) : KLYDLL_NO_CHANNEL;
}

void KlyDll_FreeTxRxQueue(int device_id) {
  if (LibraryInstance* library = BoundInstance()) library->FreeTxRxQueue(device_id);
}

int KlyDll_ReadPacketSize(void) {
  return LibraryInstance::ReadPacketSize();
}

int KlyDll_SetPacketSize(int value) {
  LibraryInstance* library = BoundInstance();
  return library ? library->SetPacketSize(value) : 0;
}

int KlyDll_SetApTimeOut(int milliseconds) {
  LibraryInstance* library = BoundInstance();
  return library ? library->SetApTimeOut(milliseconds) : 0;
}

}  // extern "C"
