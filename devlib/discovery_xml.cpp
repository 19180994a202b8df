// The device-info XML of the drive-letter list: one <klydevice%d> fragment per entry, back to back.
#include <cstdio>

#include "devlib/discovery.h"

namespace halvex::devlib {

std::string DriveLetterList::DeviceInfoXml() {
  std::string xml;
  int n = 0;
  for (const DeviceEntry& entry : entries_) {
    std::string drives;
    for (char letter : entry.letters)
      if (letter) drives += letter;
    uint32_t generation = 0;
    {
      std::unique_ptr<DeviceHandle> device = devices_.Make(DeviceLayer::kDeviceObject);
      device->SetTarget(entry.letters[0], 0, 0, 0);
      generation = device->Generation();
    }
    char numbers[160];
    std::snprintf(numbers, sizeof numbers,
                  "<klyusbvid>%04X</klyusbvid><klyusbpid>%04X</klyusbpid><klyallcap>%d</klyallcap>"
                  "<ICVersion>%u</ICVersion></klydevice%d>",
                  entry.vid, entry.pid, static_cast<int32_t>(entry.all_capacity), generation, n);
    xml += "<klydevice" + std::to_string(n) + "><klydevid>" + std::to_string(entry.device_id) +
           "</klydevid><klysn>" + std::string(entry.serial.c_str()) + "</klysn><klydrive>" + drives +
           "</klydrive><klychipversion>" + ChipRecordHex(entry.chip_record) + "</klychipversion>" + numbers;
    ++n;
  }
  return xml;
}

}  // namespace halvex::devlib
