#include "devlib/discovery.h"

#include <algorithm>

#include "wire/byte_order.h"

namespace halvex::devlib {
namespace {

constexpr int kLetterCount = 26;
// With either of these results from ReadInformationBlock, Identify still accepts the drive,
// provided it reports no more than one unit.
constexpr uint16_t kInfoBlockUnavailable1 = 0x25;
constexpr uint16_t kInfoBlockUnavailable2 = 0x13;

// The unit table: eight 13-byte records from byte 271 of the information block's first sector.
constexpr size_t kUnitTableOffset = 271;
// The last record (k = 7) starts at 271 + 91 = 362 and ends at byte 374, well inside the 512-byte
// sector.
constexpr size_t kUnitRecordSize = 13;
constexpr int kUnitRecords = 8;

// Bit 0 stands for A, so a mask of 0x0C has C (index 2) and D (index 3).
bool MaskHas(uint32_t mask, int index) {
  return (mask >> index) & 1;
}

}  // namespace

// The pointer goes into the entries vector: it holds only until the list next changes, so copy the
// entry before giving up the list lock.
const DeviceEntry* DeviceList::Find(int device_id) const {
  for (const DeviceEntry& entry : entries())
    if (entry.device_id == device_id) return &entry;
  return nullptr;
}

void MergeIntoEntries(std::vector<DeviceEntry>& entries, DeviceIdSource& ids, char letter, int address,
                      const DriveRecord& record, int unset_address, int known_id) {
  // Indexes the four-slot arrays unchecked; Identify lets only 0 to 3 through.
  const int slot = record.unit_slot;
  for (DeviceEntry& entry : entries) {
    if (entry.serial != record.serial) continue;
    // Makes a repeated merge harmless: FullScan merges every record again after each mask change,
    // and a letter already in place must not get a second entry.
    if (entry.letters[slot] == letter) return;
    if (entry.letters[slot] == 0) {
      entry.letters[slot] = letter;
      entry.addresses[slot] = address;
      return;
    }
  }
  // Reached when no entry of this serial has the slot free. With E in slot 0 of an entry, a record
  // for F with the same serial and slot 0 starts a second entry.
  DeviceEntry entry;
  entry.device_id = known_id != 0 ? known_id : ids.Take();
  entry.serial = record.serial;
  entry.chip_id = record.chip_id;
  entry.chip_record = record.chip_record;
  entry.vid = record.vid;
  entry.pid = record.pid;
  entry.all_capacity = record.all_capacity;
  entry.addresses.fill(unset_address);
  entry.letters[slot] = letter;
  entry.addresses[slot] = address;
  entries.push_back(std::move(entry));
}

// Writes the high half of each byte first and keeps leading zeros: 0x0A becomes "0A".
std::string ChipRecordHex(const std::array<uint8_t, 12>& record) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : record) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::optional<DriveRecord> DriveLetterList::Identify(char letter, const std::string* vendor_for_unit_table) {
  std::unique_ptr<DeviceHandle> device = devices_.Make(DeviceLayer::kDeviceObject);
  // SetTarget asks INQUIRY and, only when it can be the cable's, the chip, on one handle that serves
  // every command of the identification.
  device->SetTarget(letter, 0, -1, -1);
  return IdentifyWith(*device, letter, vendor_for_unit_table);
}

std::optional<DriveRecord> DriveLetterList::IdentifyWith(DeviceHandle& device, char letter,
                                                         const std::string* vendor_for_unit_table) {
  if (!device.Open()) return std::nullopt;
  DriveRecord record;
  record.letter = letter;
  record.chip_id = device.ChipId();
  record.chip_record = device.ChipRecord();
  if (record.chip_id != kLinkChipId) return std::nullopt;

  uint16_t result = device.ReadInformationBlock();
  uint8_t unit_index = 0, unit_count = 0;
  if (result == 0) {
    device.ReadLunInfo(&unit_index, &unit_count);
    if (unit_count > 1) device.SetMultiUnit(true);
    record.serial = device.Serial();
    record.vid = device.Vid();
    record.pid = device.Pid();
    record.all_capacity = device.InfoValue255();
  } else if (result == kInfoBlockUnavailable1 || result == kInfoBlockUnavailable2) {
    device.ReadLunInfo(&unit_index, &unit_count);
    if (unit_count > 1) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // A unit index the four slots cannot hold is not an answer of the cable.
  if (unit_index >= 4) return std::nullopt;
  record.unit_slot = unit_index;
  if (vendor_for_unit_table) ReadUnitTable(device, letter, *vendor_for_unit_table);
  return record;
}

void DriveLetterList::ReadUnitTable(DeviceHandle& device, char letter, const std::string& vendor) {
  std::array<uint8_t, 512> sector{};
  if (device.ReadFirstInfoSector(sector) != 0) return;
  uint32_t value_a = 0, value_b = 0;
  for (int k = 0; k < kUnitRecords; ++k) {
    const uint8_t* unit = &sector[kUnitTableOffset + kUnitRecordSize * k];
    uint32_t value = wire::LoadBe32(&unit[5]);
    if (unit[0] == 1 || unit[0] == 2) value_a = value >> 2;
    if (unit[0] == 4) value_b = value;
  }
  if (value_a + value_b == 0) return;
  for (CapacityRecord& capacity : capacities_) {
    if (capacity.letter == letter) {
      capacity.value_a = value_a;
      capacity.value_b = value_b;
      capacity.vendor = vendor;
      return;
    }
  }
  capacities_.push_back({letter, value_a, value_b, vendor});
}

std::optional<DriveRecord> DriveLetterList::IdentifyByCapacity(char letter, const std::string& vendor) {
  // The further units of a cable answer INQUIRY as its first unit does; another maker's drive gets no
  // command at all.
  if (std::none_of(capacities_.begin(), capacities_.end(),
                   [&](const CapacityRecord& c) { return c.vendor == vendor; })) {
    return std::nullopt;
  }
  std::unique_ptr<DeviceHandle> device = devices_.Make(DeviceLayer::kDeviceObject);
  device->SetTarget(letter, 0, 0, 0);
  // Without the cable's INQUIRY the drive got no vendor command in SetTarget, and gets none here.
  if (!device->IsLinkChip() || !device->Open()) return std::nullopt;
  uint32_t last_block = 0;
  if (device->ReadCapacity(&last_block) != 0 || last_block == 0) return std::nullopt;
  const bool listed = std::any_of(capacities_.begin(), capacities_.end(), [&](const CapacityRecord& c) {
    return c.vendor == vendor && (c.value_a == last_block || c.value_b == last_block);
  });
  if (!listed) return std::nullopt;
  return IdentifyWith(*device, letter, nullptr);
}

bool DriveLetterList::HasRecord(char letter) const {
  return std::any_of(records_.begin(), records_.end(),
                     [&](const DriveRecord& r) { return r.letter == letter; });
}

bool DriveLetterList::RemoveRecord(char letter) {
  auto it = std::find_if(records_.begin(), records_.end(),
                         [&](const DriveRecord& r) { return r.letter == letter; });
  if (it == records_.end()) return false;
  records_.erase(it);
  return true;
}

// Keeps records_ in letter order by inserting before the first greater letter: E goes between D
// and F. FullScan merges in this order, so it also decides the order in which new entries get ids.
void DriveLetterList::InsertRecord(DriveRecord record) {
  auto it = std::find_if(records_.begin(), records_.end(),
                         [&](const DriveRecord& r) { return r.letter > record.letter; });
  records_.insert(it, std::move(record));
}

void DriveLetterList::RemoveFirstEntryHolding(char letter) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const DeviceEntry& e) { return e.HoldsInFirstSlots(letter, 3); });
  if (it != entries_.end()) entries_.erase(it);
}

ScanCounts DriveLetterList::FullScan() {
  ScanCounts counts;
  const uint32_t mask = devices_.LogicalDriveMask();
  if (mask == mask_) return counts;
  FailCriticalErrors no_disk_boxes(devices_);

  for (int i = 0; i < kLetterCount; ++i) {
    const char letter = static_cast<char>('A' + i);
    const bool was = MaskHas(mask_, i), is = MaskHas(mask, i);
    if (was && !is) {
      if (RemoveRecord(letter)) RemoveFirstEntryHolding(letter);
      std::erase_if(capacities_, [&](const CapacityRecord& c) { return c.letter == letter; });
      ++counts.removed;  // any drive's removal counts, the cable's or not
    } else if (!was && is && letter > 'B') {
      std::string vendor;
      if (!devices_.MayBeCableDrive(letter, &vendor)) continue;
      std::optional<uint32_t> kib = devices_.DriveTotalKib(letter);
      if (!kib || *kib < kMinDiskKib || *kib > kMaxDiskKib) continue;
      std::optional<DriveRecord> record = Identify(letter, &vendor);
      if (!record) continue;
      InsertRecord(std::move(*record));
      ++counts.added;
    }
  }

  // Drives whose capacity a cable's unit table lists (its further units), whatever their size. Only
  // present letters can answer, and without a listed capacity nothing can match.
  if (!capacities_.empty()) {
    for (int i = 2; i < kLetterCount; ++i) {
      const char letter = static_cast<char>('A' + i);
      std::string vendor;
      if (!MaskHas(mask, i) || HasRecord(letter) || !devices_.MayBeCableDrive(letter, &vendor)) continue;
      std::optional<DriveRecord> record = IdentifyByCapacity(letter, vendor);
      if (!record) continue;
      InsertRecord(std::move(*record));
      ++counts.added;
    }
  }

  for (const DriveRecord& record : records_) MergeIntoEntries(entries_, ids_, record.letter, 0, record);
  mask_ = mask;
  return counts;
}

uint32_t DriveLetterList::Forget(int device_id) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const DeviceEntry& e) { return e.device_id == device_id; });
  if (it == entries_.end()) return 0;
  uint32_t letters = 0;
  for (char letter : it->letters) {
    if (letter < 'A' || letter > 'Z') continue;
    letters |= uint32_t{1} << (letter - 'A');
    RemoveRecord(letter);
    std::erase_if(capacities_, [&](const CapacityRecord& c) { return c.letter == letter; });
  }
  entries_.erase(it);
  mask_ &= ~letters;
  ++drops_;
  return letters;
}

void DriveLetterList::TakeScanOf(DriveLetterList&& scanned) {
  mask_ = scanned.mask_;
  records_ = std::move(scanned.records_);
  capacities_ = std::move(scanned.capacities_);
  entries_ = std::move(scanned.entries_);
}

void DriveLetterList::VerifyPass() {
  std::vector<DeviceEntry> before;
  before.swap(entries_);
  std::vector<char> dead_letters;
  auto holds_dead = [&](const DeviceEntry& e) {
    return std::any_of(dead_letters.begin(), dead_letters.end(),
                       [&](char l) { return e.HoldsInFirstSlots(l, 3); });
  };
  for (DeviceEntry& entry : before) {
    if (holds_dead(entry)) {
      ++drops_;
      continue;
    }
    char letter = 0;
    for (char l : entry.letters) {
      if (l) {
        letter = l;
        break;
      }
    }
    std::unique_ptr<DeviceHandle> probe = devices_.Make(DeviceLayer::kScsiTarget);
    probe->SetTarget(letter, 0, -1, -1);
    bool stays = probe->Open() && probe->TestUnitReady() == 0;
    probe.reset();
    if (stays) {
      entries_.push_back(std::move(entry));
      continue;
    }
    ++drops_;
    if (letter == 0) continue;  // an entry without a drive just goes
    // Entries further on that hold this letter go with it; those kept already stay.
    RemoveRecord(letter);
    dead_letters.push_back(letter);
  }
}

}  // namespace halvex::devlib
