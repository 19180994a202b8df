// Scripted stand-ins for the cable's device objects and the system's drives, so the library's front
// can be tested without a cable model: drives per letter with the answers identification asks for,
// and a link whose poll replies, packet writes and packet reads a test lines up.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devlib/channel_transfer_unit.h"
#include "devlib/device_port.h"
#include "wire/poll_reply.h"

namespace halvex::devlib::testing {

// Plays the device layer beneath a library instance. A test fills drives by letter, and the
// handles the port makes look their drive up again at each command, so a change or an unplug takes
// effect at the next call. SetTarget picks the letter and copies identification values, Open makes
// the link reachable, and packet transfers and status polls then take scripted answers from the
// front of queues, with a fixed answer once a queue is empty. The port's mutex guards the drives
// and links, and what the library sent is recorded for the test to compare.
struct PollAnswer {
  uint16_t result = 0;
  std::array<uint8_t, 8> reply{};
};

// Gives a successful answer (result 0) with byte 7 fixed at zero; a script that needs a failing
// result or that byte has to fill the PollAnswer itself.
inline PollAnswer Reply(uint8_t r0, uint8_t r1 = 0, uint8_t r2 = 0, uint8_t r3 = 0, uint8_t r4 = 0,
                        uint8_t r5 = 0, uint8_t r6 = 0) {
  return {0, {r0, r1, r2, r3, r4, r5, r6, 0}};
}

// A status poll's reply of `kind`, with the bytes after it.
inline PollAnswer Reply(wire::PollReplyKind kind, uint8_t r1 = 0, uint8_t r2 = 0, uint8_t r3 = 0,
                        uint8_t r4 = 0, uint8_t r5 = 0, uint8_t r6 = 0) {
  return Reply(static_cast<uint8_t>(kind), r1, r2, r3, r4, r5, r6);
}

// The data path of one cable drive: what the worker's commands meet.
struct FakeLink {
  std::mutex mutex;
  std::deque<PollAnswer> polls;                 // sub-code 3; empty: idle (reply 0)
  std::vector<uint16_t> poll_offers;            // the value of every sub-code 3 poll
  // Not used up like `polls`: each sub-code 5 poll gets this same answer, so setting its result
  // once makes them all fail.
  PollAnswer packet_size_poll = Reply(0, 127);  // sub-code 5
  PollAnswer speed_poll = Reply(0);             // sub-code 2
  std::vector<uint16_t> speed_poll_values;
  std::array<uint8_t, 64> status_block{};
  uint16_t status_block_result = 0;
  std::deque<uint16_t> write_results;  // empty: 0
  std::vector<uint32_t> written;       // sequence numbers written
  std::vector<std::vector<uint8_t>> written_units;
  std::deque<std::pair<uint16_t, std::vector<uint8_t>>> reads;  // empty: 0xB003 (nothing there)
  int aborts = 0;
  std::vector<std::pair<uint16_t, uint32_t>> iso_requests;  // (count, start)
  // Runs before every packet read, outside the port's lock (a test can hold the worker there).
  std::function<void()> before_read;
};

struct FakeDrive {
  // Clearing this hides the drive from the mask and from the handles but keeps its settings,
  // whereas Unplug throws the entry away.
  bool present = true;
  // The default lies inside the window of 129 to 4095 KiB in which the library tests expect a
  // drive to be identified.
  std::optional<uint32_t> total_kib = 2048;
  bool opens = true;
  uint32_t chip_id = kLinkChipId;
  std::array<uint8_t, 12> chip_record{0x00, 0x00, 0x83, 0x17, 0x01, 0x0A, '0', '8', '0', '6', '1', '3'};
  uint32_t generation = 0;
  uint16_t info_block_result = 0;
  std::string serial = "SERIAL0000000001";
  uint16_t vid = 0x1234;
  uint16_t pid = 0xABCD;
  uint32_t all_capacity = 4000;
  uint8_t unit_index = 0;
  uint8_t unit_count = 1;
  uint16_t test_unit_ready = 0;
  std::optional<std::array<uint8_t, 512>> first_info_sector;
  uint32_t last_block = 0;
  bool may_be_cable = true;  // what the storage property pre-check answers
  // Each new drive gets its own link, but a copied FakeDrive shares it with the original.
  std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
};

class FakeDevicePort;

// Keeps a letter rather than a pointer to the drive, since a test may erase or replace the drive
// between two calls. It refers to the port, which therefore has to outlive it.
class FakeHandle : public DeviceHandle {
 public:
  FakeHandle(FakeDevicePort& port, DeviceLayer layer) : port_(port), layer_(layer) {}
  void SetTarget(char first, char, int, int) override;
  bool Open() override;
  bool PassThrough() const override { return true; }
  // Only the open flag is dropped; the letter and the copied identification stay, so Open can
  // follow without another SetTarget.
  void ReleaseDrive() override { open_ = false; }
  // This and the getters below return copies taken by SetTarget or ReadInformationBlock, so a
  // later change to the drive does not show until those run again.
  uint32_t ChipId() const override { return chip_id_; }
  std::array<uint8_t, 12> ChipRecord() const override { return chip_record_; }
  uint32_t Generation() const override { return generation_; }
  std::string Serial() const override { return serial_; }
  uint16_t Vid() const override { return vid_; }
  uint16_t Pid() const override { return pid_; }
  uint32_t InfoValue255() const override { return all_capacity_; }
  void SetMultiUnit(bool) override {}
  uint16_t TestUnitReady() override;
  uint16_t ReadCapacity(uint32_t* last_block) override;
  uint16_t ReadInformationBlock() override;
  uint16_t ReadLunInfo(uint8_t* unit_index, uint8_t* unit_count) override;
  uint16_t ReadFirstInfoSector(std::span<uint8_t, 512> sector) override;
  uint16_t PollStatus(uint8_t sub_code, uint16_t value, std::array<uint8_t, 8>* reply) override;
  uint16_t SetParameter(uint8_t code, uint16_t value) override;
  uint16_t ReadStatusBlock(std::span<uint8_t> block) override;
  uint16_t WritePacket(std::span<const uint8_t, 65536> unit) override;
  uint16_t ReadPacket(std::span<uint8_t, 65536> unit) override;
  uint16_t AbortTransfer() override;
  void ServeIsoRange(uint16_t count, uint32_t start) override;

 private:
  FakeDrive* Drive();
  FakeLink* Link();

  FakeDevicePort& port_;
  DeviceLayer layer_;
  char letter_ = 0;
  bool open_ = false;
  uint32_t chip_id_ = 0;
  std::array<uint8_t, 12> chip_record_{};
  uint32_t generation_ = 0;
  std::string serial_;
  uint16_t vid_ = 0, pid_ = 0;
  uint32_t all_capacity_ = 0;
};

class FakeDevicePort : public DevicePort {
 public:
  // Drives are set up and changed by the test between library calls, under the port's lock.
  FakeDrive& drive(char letter) {
    std::lock_guard lock(mutex);
    // Asking for an unknown letter plugs in a drive with default values. The reference outlives
    // the lock and is valid until that letter is erased, so a test that changes the drive while
    // library threads run has to hold the mutex itself.
    return drives[letter];
  }
  void Unplug(char letter) {
    std::lock_guard lock(mutex);
    // References from drive() to this entry dangle afterwards, and a drive put back under the
    // letter starts from the defaults.
    drives.erase(letter);
  }

  std::unique_ptr<DeviceHandle> Make(DeviceLayer layer) override {
    std::lock_guard lock(mutex);
    // The layer's number is the index, so it has to stay within 0 to 2.
    ++made[static_cast<int>(layer)];
    return std::make_unique<FakeHandle>(*this, layer);
  }
  uint32_t LogicalDriveMask() override {
    std::lock_guard lock(mutex);
    uint32_t mask = 0;
    // Bit 0 is A: drives E and F give 0x10 | 0x20 = 0x30. A key below 'A' would make the shift
    // count negative.
    for (auto& [letter, d] : drives)
      if (d.present) mask |= 1u << (letter - 'A');
    return mask;
  }
  std::optional<uint32_t> DriveTotalKib(char letter) override {
    std::lock_guard lock(mutex);
    auto it = drives.find(letter);
    return it == drives.end() ? std::nullopt : it->second.total_kib;
  }
  bool MayBeCableDrive(char letter, std::string* vendor) override {
    std::lock_guard lock(mutex);
    // Emptied on every path, so a name from an earlier call cannot remain in the caller's string.
    vendor->clear();
    auto it = drives.find(letter);
    return it != drives.end() && it->second.may_be_cable;
  }
  // The callbacks are dropped and no watch is made, so no removal event comes from this port.
  std::unique_ptr<platform::RemovalWatch> WatchRemoval(char, platform::RemovalEvents) override {
    return nullptr;
  }
  uint32_t SetThreadErrorMode(uint32_t mode) override {
    std::lock_guard lock(mutex);
    error_modes.push_back(mode);
    return 0;
  }

  // Recursive because tests call drive() while already holding it to script a link.
  std::recursive_mutex mutex;
  std::map<char, FakeDrive> drives;
  std::array<int, 3> made{};
  std::vector<uint32_t> error_modes;  // every SetThreadErrorMode, in order
  // Called at each SetTarget before it looks at the drives (set before the library's threads run): a
  // test can hold an identification there.
  std::function<void(char)> on_set_target;
  std::map<int, char> aspi_targets;  // ASPI address -> the drive (by its key) that answers there
  std::vector<std::pair<uint8_t, uint16_t>> parameters;  // every SetParameter (code, value)
};

// The caller holds the port's mutex, and the pointer is good only as long as it does. A missing
// letter and a hidden drive both give null.
inline FakeDrive* FakeHandle::Drive() {
  auto it = port_.drives.find(letter_);
  return it == port_.drives.end() || !it->second.present ? nullptr : &it->second;
}

inline FakeLink* FakeHandle::Link() {
  FakeDrive* d = Drive();
  // An unplug does not clear open_, so a drive put back under the same letter is reachable again
  // without another Open.
  return d && open_ ? d->link.get() : nullptr;
}

inline void FakeHandle::SetTarget(char first, char, int first_address, int) {
  // Runs before the lock is taken; a test that blocks here would otherwise stop every other call
  // into the port.
  if (port_.on_set_target) port_.on_set_target(first);
  std::lock_guard lock(port_.mutex);
  letter_ = first;
  // Without a letter the drive is found by address: with aspi_targets {3: 'E'}, a first address of
  // 3 selects E, and an unlisted address leaves letter 0.
  if (first == 0 && first_address >= 0) {
    auto it = port_.aspi_targets.find(first_address);
    letter_ = it == port_.aspi_targets.end() ? 0 : it->second;
  }
  open_ = false;
  FakeDrive* d = Drive();
  if (layer_ == DeviceLayer::kScsiTarget || !d || !d->opens) return;
  chip_id_ = d->chip_id;
  chip_record_ = d->chip_record;
  // The other layers do not learn the generation from the drive.
  if (layer_ == DeviceLayer::kDeviceObject) generation_ = d->generation;
}

inline bool FakeHandle::Open() {
  std::lock_guard lock(port_.mutex);
  FakeDrive* d = Drive();
  open_ = d && d->opens;
  return open_;
}

inline uint16_t FakeHandle::TestUnitReady() {
  std::lock_guard lock(port_.mutex);
  FakeDrive* d = Drive();
  // Result 2 is the common answer here for a drive that is gone or a handle that is not open.
  return d && open_ ? d->test_unit_ready : 2;
}

// Writes the output on failure too: 0 blocks together with result 2.
inline uint16_t FakeHandle::ReadCapacity(uint32_t* last_block) {
  std::lock_guard lock(port_.mutex);
  FakeDrive* d = Drive();
  *last_block = d && open_ ? d->last_block : 0;
  return d && open_ ? 0 : 2;
}

inline uint16_t FakeHandle::ReadInformationBlock() {
  std::lock_guard lock(port_.mutex);
  FakeDrive* d = Drive();
  if (!d || !open_) return 2;
  // A failing result leaves the handle's serial, ids and capacity as they were.
  if (d->info_block_result == 0) {
    serial_ = d->serial;
    vid_ = d->vid;
    pid_ = d->pid;
    all_capacity_ = d->all_capacity;
  }
  return d->info_block_result;
}

inline uint16_t FakeHandle::ReadLunInfo(uint8_t* unit_index, uint8_t* unit_count) {
  std::lock_guard lock(port_.mutex);
  FakeDrive* d = Drive();
  if (!d || !open_) return 2;
  *unit_index = d->unit_index;
  *unit_count = d->unit_count;
  return 0;
}

inline uint16_t FakeHandle::ReadFirstInfoSector(std::span<uint8_t, 512> sector) {
  std::lock_guard lock(port_.mutex);
  FakeDrive* d = Drive();
  // A drive without a scripted sector fails just like a missing one, with 1 rather than 2.
  if (!d || !open_ || !d->first_info_sector) return 1;
  std::copy(d->first_info_sector->begin(), d->first_info_sector->end(), sector.begin());
  return 0;
}

inline uint16_t FakeHandle::PollStatus(uint8_t sub_code, uint16_t value, std::array<uint8_t, 8>* reply) {
  std::lock_guard lock(port_.mutex);
  FakeLink* link = Link();
  if (!link) return 2;
  PollAnswer answer;
  if (sub_code == 5) {
    answer = link->packet_size_poll;
  } else if (sub_code == 2) {
    link->speed_poll_values.push_back(value);
    answer = link->speed_poll;
  } else {
    // Any sub-code other than 5 and 2 ends here and uses up a scripted answer.
    link->poll_offers.push_back(value);
    if (!link->polls.empty()) {
      answer = link->polls.front();
      link->polls.pop_front();
    }
  }
  *reply = answer.reply;
  return answer.result;
}

inline uint16_t FakeHandle::SetParameter(uint8_t code, uint16_t value) {
  std::lock_guard lock(port_.mutex);
  if (!Link()) return 2;
  // Kept on the port, so the order is preserved across drives and survives an unplug.
  port_.parameters.emplace_back(code, value);
  return 0;
}

inline uint16_t FakeHandle::ReadStatusBlock(std::span<uint8_t> block) {
  std::lock_guard lock(port_.mutex);
  FakeLink* link = Link();
  if (!link) return 2;
  // A block shorter than 64 bytes gets only the beginning, and a longer one keeps its old tail.
  // The bytes are delivered even when the scripted result is a failure.
  std::copy_n(link->status_block.begin(), std::min(block.size(), link->status_block.size()), block.begin());
  return link->status_block_result;
}

inline uint16_t FakeHandle::WritePacket(std::span<const uint8_t, 65536> unit) {
  std::lock_guard lock(port_.mutex);
  FakeLink* link = Link();
  if (!link) return 2;
  uint16_t result = 0;
  if (!link->write_results.empty()) {
    result = link->write_results.front();
    link->write_results.pop_front();
  }
  // A refused packet is not recorded, so `written` lists accepted packets only and a retry does
  // not appear twice.
  if (result == 0) {
    // Little-endian: bytes 02 01 00 00 give 258. Widening first keeps the shift by 24 out of the
    // sign bit of int.
    link->written.push_back(uint32_t{unit[0]} | uint32_t{unit[1]} << 8 | uint32_t{unit[2]} << 16 |
                            uint32_t{unit[3]} << 24);
    link->written_units.emplace_back(unit.begin(), unit.end());
  }
  return result;
}

inline uint16_t FakeHandle::ReadPacket(std::span<uint8_t, 65536> unit) {
  std::function<void()> hook;
  {
    std::lock_guard lock(port_.mutex);
    // The hook is copied under the lock and called without it, so a worker held there does not
    // block the test or other handles.
    if (FakeLink* link = Link()) hook = link->before_read;
  }
  if (hook) hook();
  std::lock_guard lock(port_.mutex);
  // Looked up afresh, since the drive may have been unplugged while the hook ran.
  FakeLink* link = Link();
  if (!link) return 2;
  if (link->reads.empty()) return 0xB003;
  auto [result, bytes] = std::move(link->reads.front());
  link->reads.pop_front();
  // A scripted unit shorter than 65536 bytes leaves the rest of the caller's buffer unchanged.
  std::copy_n(bytes.begin(), std::min(bytes.size(), unit.size()), unit.begin());
  return result;
}

inline uint16_t FakeHandle::AbortTransfer() {
  std::lock_guard lock(port_.mutex);
  FakeLink* link = Link();
  if (!link) return 2;
  ++link->aborts;
  return 0;
}

inline void FakeHandle::ServeIsoRange(uint16_t count, uint32_t start) {
  std::lock_guard lock(port_.mutex);
  if (FakeLink* link = Link()) link->iso_requests.emplace_back(count, start);
}

// The bytes of a transfer unit as a peer would have sent it.
inline std::vector<uint8_t> UnitBytes(uint32_t sequence, uint8_t fill) {
  std::vector<uint8_t> packet(kPacketSize, fill);
  auto unit = TransferUnit::Wrap(sequence, packet.data());
  // Copied into the returned vector, because the wrapped unit ends with this function.
  return {unit->bytes().begin(), unit->bytes().end()};
}

}  // namespace halvex::devlib::testing
