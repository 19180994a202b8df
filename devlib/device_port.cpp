#include "devlib/device_port.h"

#include "platform/drives.h"

namespace halvex::devlib {

FailCriticalErrors::FailCriticalErrors(DevicePort& devices)
    : devices_(devices), before_(devices.SetThreadErrorMode(platform::kFailCriticalErrors)) {}

FailCriticalErrors::~FailCriticalErrors() {
  devices_.SetThreadErrorMode(before_);
}

}  // namespace halvex::devlib
