// The one value the tool takes from the device-information text: the first entry's device id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvex::upgrade {

struct DeviceIdField {
  bool present = false;          // the text has an opening and a closing klydevid tag
  std::string text;              // what stands between them
  std::optional<int32_t> value;  // that text as a decimal integer, when it is one
};

DeviceIdField FirstDeviceId(std::string_view device_info);

}  // namespace halvex::upgrade
