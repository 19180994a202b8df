/* The device library 8317TR: the ten calls a host program uses to reach the data-link cable.
 *
 * The library reports back only by posting window messages to the window registered with
 * KlyDll_RegistryDeviceNotify: arrival (wParam 21, lParam 0), removal (wParam 20, lParam 0) and
 * status (wParam = status code, lParam = device id). All numbers are 32-bit; every packet is
 * exactly KLYDLL_PACKET_SIZE bytes, copied in and out (the library keeps no caller pointer). */
#ifndef HALVEX_8317TR_H
#define HALVEX_8317TR_H

#ifdef __cplusplus
extern "C" {
#endif

/* A window handle of the host's system (HWND on Windows). */
typedef void* KlyWindowHandle;

#define KLYDLL_PACKET_SIZE 65520

/* wParam of the arrival and removal messages. */
#define KLYDLL_NOTIFY_ARRIVAL 21
#define KLYDLL_NOTIFY_REMOVAL 20

/* Status codes (wParam of the status message; lParam is the device id). */
#define KLYDLL_STATUS_LINK_UP 1
#define KLYDLL_STATUS_LINK_DOWN 2
#define KLYDLL_STATUS_DEVICE_LOST 3
#define KLYDLL_STATUS_OPENING 4
#define KLYDLL_STATUS_DATA_RECEIVED 5
#define KLYDLL_STATUS_OPENED_USB2 6
#define KLYDLL_STATUS_OPENED_USB1 7
#define KLYDLL_STATUS_LINK_UP_USB2 8
#define KLYDLL_STATUS_LINK_UP_USB1 9
#define KLYDLL_STATUS_DATA_SENT 10

/* Negative results of the calls below. */
#define KLYDLL_NOTHING_THERE (-1)  /* ReadData: queue empty; ReadDeviceInfo: null buffer or too small */
#define KLYDLL_NULL_BUFFER (-2)    /* ReadData: null packet buffer */
#define KLYDLL_NO_MEMORY (-3)      /* SendData: no memory for the transfer unit */
#define KLYDLL_NO_CHANNEL (-4)     /* SendData, ReadData: no open channel with this device id */

/* Stores the host window and its three message numbers (a later call replaces them). Posts the
 * arrival message at once when a device is listed already. */
void KlyDll_RegistryDeviceNotify(KlyWindowHandle window, unsigned int arrival_message,
                                 unsigned int removal_message, unsigned int status_message);

/* Device-info XML of every listed device, zero-terminated: 1 copied, 0 no device listed,
 * -1 null buffer or the text does not fit (the buffer is then untouched). */
int KlyDll_ReadDeviceInfo(char* buffer, int size);

/* Opens the data channel of a listed device: 1 when an open was attempted (a failed open shows as
 * -4 from the later calls), 0 when no device has this id or a channel for it exists already. */
int KlyDll_Open8317(int device_id);

/* Closes and destroys the channel; the result carries no meaning. */
int KlyDll_Close8317(int device_id);

/* Queues one packet of KLYDLL_PACKET_SIZE bytes: the transmit queue length after the append,
 * -3 or -4. A null packet queues nothing and returns the current queue length (or -4). */
int KlyDll_SendData(int device_id, const unsigned char* packet);

/* Takes the oldest received packet into the buffer without waiting: the number still queued,
 * -1 nothing received, -2 null buffer, -4 no channel. */
int KlyDll_ReadData(int device_id, unsigned char* packet);

/* Empties the transmit queue, the receive queue and the unit in flight of the channel. */
void KlyDll_FreeTxRxQueue(int device_id);

/* Always KLYDLL_PACKET_SIZE. */
int KlyDll_ReadPacketSize(void);

/* Sends the packet-size parameter (low 16 bits) to the cable: 1 success, 0 failure. */
int KlyDll_SetPacketSize(int value);

/* Sends the peer time-out (low 16 bits, milliseconds, clamped to 1000..10000 and rounded down to
 * whole seconds) to the cable: 1 success, 0 failure. */
int KlyDll_SetApTimeOut(int milliseconds);

#ifdef __cplusplus
}

/* A host on a virtual PC (Linux) links the library into itself (halvex_devlib_host) instead of
 * loading the shared library, and lends it its own PC: the library's messages then reach the host's
 * windows, and the cable's end has one host. Attach before the first call above (true when bound;
 * false when a PC is bound already or the library cannot run on this one); detach before the PC
 * goes. Not part of the shared library. */
namespace halvex::platform {
class Platform;
}
namespace halvex::devlib {
bool AttachToHostPc(platform::Platform& pc);
void DetachFromHostPc();
}  // namespace halvex::devlib
#endif

#endif /* HALVEX_8317TR_H */
