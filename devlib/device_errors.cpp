#include "devlib/device_errors.h"

#include <algorithm>
#include <array>

#include "platform/files.h"

namespace halvex::devlib {
namespace {

namespace e = platform::win_error;
// A time-out (121) is here too: the storage port resets the device after an expired request, and a
// device that answers nothing until then is as good as gone. The caller's next TEST UNIT READY tells
// a device that came back from one that did not.
constexpr std::array<uint32_t, 8> kDeviceGone = {e::kDevNotExist,   e::kNoSuchDevice, e::kDeviceNotConnected,
                                                 e::kDeviceRemoved, e::kNotReady,     e::kFileInvalid,
                                                 e::kIoDevice,      e::kSemTimeout};

}  // namespace

bool IsDeviceGoneError(uint32_t error) {
  return std::find(kDeviceGone.begin(), kDeviceGone.end(), error) != kDeviceGone.end();
}

}  // namespace halvex::devlib
