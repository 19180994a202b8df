// The system errors that mean "the device is gone". A vanished USB disk does not answer with one
// error: which layer notices first (the class driver, the USB storage port, the file system on the
// volume) decides it, and it differs between a surprise pull, a reset, and a handle kept over sleep.
#pragma once

#include <cstdint>

namespace halvex::devlib {

// True for ERROR_DEV_NOT_EXIST (55), ERROR_NO_SUCH_DEVICE (433), ERROR_DEVICE_NOT_CONNECTED (1167),
// ERROR_DEVICE_REMOVED (1617), ERROR_NOT_READY (21), ERROR_FILE_INVALID (1006), ERROR_IO_DEVICE (1117)
// and ERROR_SEM_TIMEOUT (121).
bool IsDeviceGoneError(uint32_t error);

}  // namespace halvex::devlib
