/*
 * Builds the device list from two sources: the system's drive letter mask and a walk over ASPI
 * addresses. LetterRefresh compares the mask with the last one and notes the INT 13h unit of each
 * new letter; ScsiRescan identifies devices into pending_ and rebuilds entries_ from it. Letters
 * are matched through letter_units_, so LetterRefresh has to run before ScsiRescan for a new
 * letter to be found that way.
 */
#include "devlib/win9x.h"

#include <algorithm>
#include <cctype>

namespace halvex::devlib {
namespace {

constexpr int kHostAdapters = 15;
constexpr int kRegistryIndexLimit = 1024;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool HoldsAddress(const DeviceEntry& entry, int address) {
  return entry.addresses[0] == address || entry.addresses[1] == address;
}

}  // namespace

ScanCounts Win9xList::LetterRefresh() {
  ScanCounts counts;
  const uint32_t mask = devices_.LogicalDriveMask();
  constexpr uint32_t kFromC = ~uint32_t{3};
  // Bits 0 and 1, drives A and B, are ignored. A change from 0x0C to 0x1C sets bit 4, so E is
  // added; on the first call mask_ is 0, and each letter present from C up counts as added.
  if ((mask & kFromC) == (mask_ & kFromC)) return counts;
  for (int i = 2; i < 26; ++i) {
    const char letter = static_cast<char>('A' + i);
    const bool was = mask_ >> i & 1, is = mask >> i & 1;
    if (was && !is) {
      ++counts.removed;
      auto it = std::find_if(entries_.begin(), entries_.end(),
                             [&](const DeviceEntry& e) { return e.HoldsInFirstSlots(letter, 2); });
      if (it != entries_.end()) {
        entries_.erase(it);
        if (!pending_.empty()) pending_.erase(pending_.begin());
        letter_units_.clear();
      }
    } else if (!was && is) {
      ++counts.added;
      // A letter without a usable unit is still counted as added but not stored, so its device can
      // get the letter only from the registry.
      if (std::optional<uint8_t> unit = aspi_.DriveMapQuery(letter))
        letter_units_.emplace_back(letter, *unit);
    }
  }
  mask_ = mask;
  return counts;
}

std::optional<Win9xList::ScsiRecord> Win9xList::Identify(int address) {
  ScsiRecord record;
  record.address = address;
  {
    // The chip handle lives in its own scope, so it is destroyed before a device object is made
    // for the same address.
    std::unique_ptr<DeviceHandle> chip = devices_.Make(DeviceLayer::kChipDevice);
    chip->SetTarget(0, 0, address, -1);
    record.drive.chip_id = chip->ChipId();
    record.drive.chip_record = chip->ChipRecord();
  }
  record.int13_unit = aspi_.Int13UnitOf(address);
  if (record.drive.chip_id != kLinkChipId) return std::nullopt;
  std::unique_ptr<DeviceHandle> device = devices_.Make(DeviceLayer::kDeviceObject);
  device->SetTarget(0, 0, address, -1);
  device->Open();
  if (device->ReadInformationBlock() != 0) return std::nullopt;
  uint8_t unit_index = 0, unit_count = 0;
  device->ReadLunInfo(&unit_index, &unit_count);
  if (unit_count > 1) device->SetMultiUnit(true);
  if (unit_index >= 4) return std::nullopt;  // the four slots cannot hold it
  record.drive.unit_slot = unit_index;
  record.drive.serial = device->Serial();
  record.drive.vid = device->Vid();
  record.drive.pid = device->Pid();
  record.drive.all_capacity = device->InfoValue255();
  return record;
}

void Win9xList::ScsiRescan() {
  // Without ASPI the existing entries and pending records stay as they are.
  if (aspi_.Initialise() == 0) return;
  for (int adapter = 0; adapter < kHostAdapters; ++adapter) {
    for (int lun = 0; lun < 2; ++lun) {
      // The target is always 0: adapter 2 with LUN 1 gives 131073, or 0x20001. Fifteen adapters
      // with two LUNs make 30 addresses.
      const int address = adapter * 65536 + lun;
      if (std::any_of(entries_.begin(), entries_.end(),
                      [&](const DeviceEntry& e) { return HoldsAddress(e, address); }))
        continue;
      // A failed type query also passes this test, so an address without a device is left for
      // Identify to turn down.
      if (!aspi_.IsNotCdrom(address)) continue;
      std::optional<ScsiRecord> record = Identify(address);
      if (!record) continue;
      if (std::none_of(pending_.begin(), pending_.end(),
                       [&](const ScsiRecord& r) { return r.address == address; }))
        pending_.push_back(std::move(*record));
    }
  }
  // The entries are rebuilt from the pending records; a device still at the same address with the
  // same serial keeps its id, so the id the host read from the device info still opens it.
  std::vector<DeviceEntry> before;
  before.swap(entries_);
  for (const ScsiRecord& record : pending_) {
    MergeIntoEntries(entries_, ids_, LetterOf(record), record.address, record.drive, -1,
                     KnownId(before, record));
  }
}

// Looks in the old entries for the same serial at the same address. entries_ is already being
// refilled at this point, so an id that a rebuilt entry has taken is not handed out twice; the
// second record gets 0.
int Win9xList::KnownId(const std::vector<DeviceEntry>& before, const ScsiRecord& record) const {
  for (const DeviceEntry& old : before) {
    if (old.serial != record.drive.serial || !HoldsAddress(old, record.address)) continue;
    const bool taken = std::any_of(entries_.begin(), entries_.end(),
                                   [&](const DeviceEntry& e) { return e.device_id == old.device_id; });
    return taken ? 0 : old.device_id;
  }
  return 0;
}

// Prefers the INT 13h match and falls back to the registry. A record with unit 255 matches no
// pair, because DriveMapQuery never returns that value for letter_units_.
char Win9xList::LetterOf(const ScsiRecord& record) {
  for (const auto& [letter, unit] : letter_units_)
    if (unit == record.int13_unit) return letter;
  return RegistryLetter(record.drive.serial);
}

// Searches the instance keys two levels below Enum\SCSI for names containing the serial, ignoring
// case. The search goes on after a match, so the last assignment found wins, while a key that
// fails to open gives 0 even if a letter was found earlier.
char Win9xList::RegistryLetter(const std::string& serial) {
  if (!registry_) return 0;
  std::unique_ptr<platform::RegistryKey> scsi =
      registry_->OpenKey(platform::RegistryRoot::kLocalMachine, "Enum\\SCSI", false);
  if (!scsi) return 0;
  const std::string wanted = Upper(serial);
  char letter = 0;
  std::vector<std::string> devices = scsi->SubkeyNames();
  for (size_t d = 0; d < devices.size() && d < kRegistryIndexLimit; ++d) {
    std::unique_ptr<platform::RegistryKey> device =
        registry_->OpenKey(platform::RegistryRoot::kLocalMachine, "Enum\\SCSI\\" + devices[d], false);
    if (!device) return 0;  // a key that cannot be opened ends the search without a letter
    std::vector<std::string> instances = device->SubkeyNames();
    for (size_t i = 0; i < instances.size() && i < kRegistryIndexLimit; ++i) {
      if (Upper(instances[i]).find(wanted) == std::string::npos) continue;
      std::unique_ptr<platform::RegistryKey> instance = registry_->OpenKey(
          platform::RegistryRoot::kLocalMachine, "Enum\\SCSI\\" + devices[d] + "\\" + instances[i], false);
      if (!instance) return 0;
      for (const std::string& name : instance->ValueNames()) {
        if (name.find("CurrentDriveLetterAssignment") == std::string::npos) continue;
        platform::RegistryValue value;
        // The letter is the first byte of the value's data; empty data leaves the previous result
        // in place.
        if (instance->QueryValue(name, &value) && !value.data.empty())
          letter = static_cast<char>(value.data[0]);
      }
    }
  }
  return letter;
}

std::string Win9xList::DeviceInfoXml() {
  std::string xml;
  int n = 0;
  for (const DeviceEntry& entry : entries_) {
    std::string drives;
    for (char letter : entry.letters) {
      // The first empty slot ends the letters, so slots must be filled from the front to be
      // reported.
      if (!letter) break;
      drives += letter;
    }
    xml += DeviceInfoFragment(n++, entry, drives, std::nullopt);  // this list has no ICVersion
  }
  return xml;
}

}  // namespace halvex::devlib
