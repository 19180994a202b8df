// The device lists: which cables the system's drives belong to, grouped into device entries with
// ids. DeviceList is what the library instance uses of the active list; DriveLetterList finds the cable
// among the drive letters (every system but the Windows 9x family). Callers hold DeviceListLock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devlib/device_port.h"
#include "devlib/discovery_entry.h"

namespace halvex::devlib {

struct ScanCounts {
  int added = 0;
  int removed = 0;
};

class DeviceList {
 public:
  virtual ~DeviceList() = default;
  // The watcher's first scan.
  virtual ScanCounts InitialScan() = 0;
  // The watcher's scan after the drive mask changed.
  virtual ScanCounts WatcherRescan() = 0;
  // Before Open8317 and ReadDeviceInfo use the list.
  virtual void RefreshBeforeUse(bool watcher_running) = 0;
  // Drops the entry of a device whose channel lost it, as if its drives had gone, so that the next
  // scan that sees them identifies the cable afresh. The mask of the letters it held; 0 when no
  // entry has this id.
  virtual uint32_t Forget(int device_id) = 0;
  virtual const std::vector<DeviceEntry>& entries() const = 0;
  size_t Count() const { return entries().size(); }
  const DeviceEntry* Find(int device_id) const;
  // The device-info XML fragments of every entry, back to back.
  virtual std::string DeviceInfoXml() = 0;
};

// One drive letter identified as the cable.
struct DriveRecord {
  char letter = 0;
  uint32_t chip_id = 0;
  std::array<uint8_t, 12> chip_record{};
  std::string serial;
  uint8_t unit_slot = 0;
  uint16_t vid = 0;
  uint16_t pid = 0;
  uint32_t all_capacity = 0;
};

// Capacities listed in the unit table of a cable's drive: drives with such a last block address
// belong to the cable whatever their size.
struct CapacityRecord {
  char letter = 0;
  uint32_t value_a = 0;
  uint32_t value_b = 0;
  // The INQUIRY vendor of the drive whose table this is: the cable's further units answer with it.
  std::string vendor;
};

// Places a record into the entries: into an entry of the same serial whose slot is free or holds
// this letter already, else into a new entry, whose other slots get `unset_address`. A new entry
// takes `known_id` when it is not 0, else a new id.
void MergeIntoEntries(std::vector<DeviceEntry>& entries, DeviceIdSource& ids, char letter, int address,
                      const DriveRecord& record, int unset_address = 0, int known_id = 0);

// One <klydevice%d> fragment of the device-info XML for entry number `n`, its letters given as
// `drives`; without `ic_version` the fragment has no <ICVersion> element (the Win9x list).
std::string DeviceInfoFragment(int n, const DeviceEntry& entry, const std::string& drives,
                               std::optional<uint32_t> ic_version);

// The 24 upper-case hex digits of a chip record.
std::string ChipRecordHex(const std::array<uint8_t, 12>& record);

class DriveLetterList : public DeviceList {
 public:
  static constexpr uint32_t kMinDiskKib = 129;
  static constexpr uint32_t kMaxDiskKib = 4095;

  DriveLetterList(DevicePort& devices, DeviceIdSource& ids) : devices_(devices), ids_(ids) {}

  ScanCounts InitialScan() override { return FullScan(); }
  ScanCounts WatcherRescan() override { return FullScan(); }
  void RefreshBeforeUse(bool watcher_running) override {
    if (watcher_running) {
      VerifyPass();
    } else {
      FullScan();
    }
  }
  const std::vector<DeviceEntry>& entries() const override { return entries_; }
  std::string DeviceInfoXml() override;
  uint32_t Forget(int device_id) override;

  ScanCounts FullScan();
  void VerifyPass();
  // Counts the entries dropped outside a scan (verify pass, Forget): a scan made on a copy of the list
  // may take the list's place only while this is what it was when the copy was made.
  uint64_t drops() const { return drops_; }
  // Takes the records, entries and mask of `scanned`, a copy of this list that made a scan.
  void TakeScanOf(DriveLetterList&& scanned);
  // Slot-0 letter of the last entry (0 when none): the drive of the single-command routines.
  char LastEntryLetter() const { return entries_.empty() ? 0 : entries_.back().letters[0]; }

  const std::vector<DriveRecord>& records() const { return records_; }
  const std::vector<CapacityRecord>& capacities() const { return capacities_; }

 private:
  // Identification of one drive, on one device object (one handle); with `vendor_for_unit_table` its
  // unit table's capacities are recorded from the same handle, with that vendor.
  std::optional<DriveRecord> Identify(char letter, const std::string* vendor_for_unit_table);
  std::optional<DriveRecord> IdentifyWith(DeviceHandle& device, char letter,
                                          const std::string* vendor_for_unit_table);
  // The second pass: a drive whose last block a cable's unit table lists.
  std::optional<DriveRecord> IdentifyByCapacity(char letter, const std::string& vendor);
  void ReadUnitTable(DeviceHandle& device, char letter, const std::string& vendor);
  bool RemoveRecord(char letter);
  void InsertRecord(DriveRecord record);
  bool HasRecord(char letter) const;
  void RemoveFirstEntryHolding(char letter);

  DevicePort& devices_;
  DeviceIdSource& ids_;
  uint32_t mask_ = 0;
  uint64_t drops_ = 0;
  std::vector<DriveRecord> records_;
  std::vector<CapacityRecord> capacities_;
  std::vector<DeviceEntry> entries_;
};

}  // namespace halvex::devlib
