// The device-info XML: one <klydevice%d> fragment per device entry, back to back. The one place its
// text is laid out, for both device lists.
#include <cstdio>

#include "devlib/discovery.h"

namespace halvex::devlib {

// The serial is cut at its first zero byte, because a zero inside the XML would end the text early
// for a host that reads it as a C string.
std::string DeviceInfoFragment(int n, const DeviceEntry& entry, const std::string& drives,
                               std::optional<uint32_t> ic_version) {
  // The text takes at most 88 characters, with four hex digits for each 16-bit id and eleven
  // characters for the lowest int.
  char numbers[160];
  std::snprintf(numbers, sizeof numbers,
                "<klyusbvid>%04X</klyusbvid><klyusbpid>%04X</klyusbpid><klyallcap>%d</klyallcap>", entry.vid,
                entry.pid, static_cast<int32_t>(entry.all_capacity));
  std::string xml = "<klydevice" + std::to_string(n) + "><klydevid>" + std::to_string(entry.device_id) +
                    "</klydevid><klysn>" + std::string(entry.serial.c_str()) + "</klysn><klydrive>" + drives +
                    "</klydrive><klychipversion>" + ChipRecordHex(entry.chip_record) + "</klychipversion>" +
                    numbers;
  if (ic_version) xml += "<ICVersion>" + std::to_string(*ic_version) + "</ICVersion>";
  return xml + "</klydevice" + std::to_string(n) + ">";
}

// Fragments are numbered from 0 by position in the list, so the number in the tag is not the
// device id and shifts when an earlier entry goes.
std::string DriveLetterList::DeviceInfoXml() {
  std::string xml;
  int n = 0;
  for (const DeviceEntry& entry : entries_) {
    std::string drives;
    // Letters appear in slot order with empty slots left out: E in slot 0 and F in slot 2 give
    // "EF".
    for (char letter : entry.letters)
      if (letter) drives += letter;
    uint32_t generation = 0;
    {
      std::unique_ptr<DeviceHandle> device = devices_.Make(DeviceLayer::kDeviceObject);
      device->SetTarget(entry.letters[0], 0, 0, 0);
      generation = device->Generation();
    }
    xml += DeviceInfoFragment(n++, entry, drives, generation);
  }
  return xml;
}

}  // namespace halvex::devlib
