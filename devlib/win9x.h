// The Win9x device list: on the Windows 9x family the cable is found through ASPI addresses, and
// drive letters are matched to it through their INT 13h units (or the registry's drive letter
// assignments). The entries are rebuilt at every SCSI rescan; a device keeps its id while its
// address and serial stay the same.
#pragma once

#include <utility>
#include <vector>

#include "devlib/discovery.h"
#include "devlib/win9x_aspi.h"
#include "platform/registry.h"

namespace halvex::devlib {

class Win9xList : public DeviceList {
 public:
  // `registry` may be null (no letter assignments to search).
  Win9xList(DevicePort& devices, DeviceIdSource& ids, Win9xAspi& aspi, platform::Registry* registry)
      : devices_(devices), ids_(ids), aspi_(aspi), registry_(registry) {}

  ScanCounts InitialScan() override {
    ScanCounts counts = LetterRefresh();
    ScsiRescan();
    return counts;
  }
  ScanCounts WatcherRescan() override {
    ScanCounts counts = LetterRefresh();
    if (counts.removed == 0) ScsiRescan();
    return counts;
  }
  void RefreshBeforeUse(bool) override {
    LetterRefresh();
    ScsiRescan();
  }
  const std::vector<DeviceEntry>& entries() const override { return entries_; }
  std::string DeviceInfoXml() override;

  ScanCounts LetterRefresh();
  void ScsiRescan();

 private:
  struct ScsiRecord {
    int address = 0;
    DriveRecord drive;  // letter unused
    uint8_t int13_unit = 0xFF;
  };
  std::optional<ScsiRecord> Identify(int address);
  char LetterOf(const ScsiRecord& record);
  // The id of the entry that held this record's address and serial before the rebuild, or 0.
  int KnownId(const std::vector<DeviceEntry>& before, const ScsiRecord& record) const;
  char RegistryLetter(const std::string& serial);

  DevicePort& devices_;
  DeviceIdSource& ids_;
  Win9xAspi& aspi_;
  platform::Registry* registry_;
  uint32_t mask_ = 0;
  std::vector<std::pair<char, uint8_t>> letter_units_;
  std::vector<ScsiRecord> pending_;
  std::vector<DeviceEntry> entries_;
};

}  // namespace halvex::devlib
