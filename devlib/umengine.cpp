#include "devlib/umengine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include "devlib/device_errors.h"
#include "platform/files.h"
#include "wire/byte_order.h"
#include "wire/vendor_command.h"

namespace halvex::devlib {
namespace {

constexpr uint32_t kAttachPauseMs = 1000;
constexpr uint32_t kPollPauseMs = 5;
constexpr uint8_t kSignature[4] = {'U', 'S', 'B', 'C'};
constexpr size_t kCdbAt = 15;
constexpr size_t kMarkerAt = 29;
constexpr size_t kTrailerAt = 0x1FA;
constexpr uint8_t kTrailer[3] = {0x83, 0x17, 0x01};

// Rounds up to whole sectors: 0 gives 0, 512 gives 1, and 513 gives (513 + 511) / 512 = 2.
uint32_t SectorsFor(uint32_t length) {
  return (length + um::kSector - 1) / um::kSector;
}

// Decides which operation and sub-code pairs may use the channel; Exchange drops the others
// without a trace. For 0xDB, 0x07 and 0x0A pass but 0x08 does not.
bool Carried(uint8_t operation, uint8_t sub) {
  switch (operation) {
    case 0xD8:
      return sub == 0x00 || sub == 0x03;
    case 0xD9:
      return sub == 0x28 || sub == 0x2A;
    case 0xDB:
      return (sub >= 0x01 && sub <= 0x07) || sub == 0x0A;
    case 0xE0:
      return sub == 0x11 || sub == 0x15 || sub == 0x16;
    case 0xF0:
      return sub == 0x00 || sub == 0x04 || sub == 0x05 || sub == 0x09 || sub == 0x10 || sub == 0x11 ||
             sub == 0x1B;
    default:
      return false;
  }
}

constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kStatusSignature[4] = {'U', 'S', 'B', 'S'};
constexpr size_t kStatusByteAt = 12;
constexpr size_t kStatusSenseAt = 16;
constexpr size_t kStatusSenseLength = 18;
constexpr uint8_t kStatusFailed = 1;

bool Aligned(const void* buffer, uint32_t length) {
  return reinterpret_cast<uintptr_t>(buffer) % platform::kUnbufferedAlignment == 0 &&
         length % um::kSector == 0;
}

}  // namespace

UMEngine::UMEngine(platform::Platform& pc)
    : pc_(pc),
      command_sector_(um::kSector),
      work_(um::kWorkBufferSize),
      packet_(um::kPacketBufferSize),
      status_sector_(um::kSector) {}

UMEngine::~UMEngine() {
  Detach();
}

uint64_t UMEngine::DiskCapacityKiB(char letter) {
  uint64_t bytes = 0;
  if (!pc_.drives().TotalBytes(letter, &bytes)) return 0;
  return bytes / 1024;
}

bool UMEngine::Attach(char letter) {
  std::lock_guard lock(mutex_);
  if (file_) return true;
  const uint64_t kib = DiskCapacityKiB(letter);
  if (kib <= um::kMinDriveKiB || kib >= um::kMaxDriveKiB) return false;
  // A failed create is not tried again by this engine.
  if (create_failed_) return false;
  // The firmware's sector map counts 512-byte sectors; unbuffered I/O on a volume of larger sectors
  // cannot reach them one by one.
  const uint32_t sector = pc_.drives().BytesPerSector(letter);
  if (sector != 0 && sector != um::kSector) {
    Trace("UMEngine::Open sector size %d\r\n", sector);
    return false;
  }
  uint32_t error = 0;
  // Opened, not re-created: truncating a file the firmware found by its sectors would free them.
  file_ = pc_.drives().OpenUnbuffered(std::string(1, letter) + ":\\Open.bin",
                                      platform::UnbufferedOpen::kOpenAlways, &error);
  if (!file_) {
    create_failed_ = true;
    return false;
  }
  // A file that is whole already keeps its sectors where the disk has them: only a new (or short) one
  // is written out and given the firmware's second to see it. Every short-lived device object of the
  // drive would otherwise rewrite 512 KiB of the cable's flash and wait a second.
  if (!HoldsWholeFile()) {
    std::memset(work_.data(), 0, work_.size());
    Write(work_.data(), um::kWorkBufferSize, 0);
    pc_.clock().Sleep(kAttachPauseMs);
  }
  Announce(um::kAttachSubCode);
  Write(work_.data(), um::kAnnounceSectors * um::kSector, 0);
  file_->Flush();
  Read(work_.data(), um::kSector, um::kStatusOffset);
  if (work_.data()[0] != um::kAnnounceOperation || work_.data()[1] != um::kAttachSubCode) return false;
  std::memset(work_.data(), 0, work_.size());
  pc_.process().DebugOutput("UM::Open Success\r\n");
  return true;
}

bool UMEngine::HoldsWholeFile() {
  uint32_t error = 0, got = 0;
  const uint32_t last_sector = um::kWorkBufferSize - um::kSector;
  return file_->Seek(last_sector, &error) && file_->Read(work_.data(), um::kSector, &got, &error) &&
         got == um::kSector;
}

void UMEngine::Announce(uint8_t sub_code) {
  BuildAnnounce(sub_code);
  // The firmware's answer to an earlier announce is read first and not used.
  platform::SectorBuffer status(um::kSector);
  Read(status.data(), um::kSector, um::kStatusOffset);
}

// Sector 0 is laid out like a command sector but padded with 0xFF. Sector 1 holds four random
// bytes, and sectors 2 to 5 each start with those four XORed with one of them.
void UMEngine::BuildAnnounce(uint8_t sub_code) {
  uint8_t* w = work_.data();
  std::memset(w, 0xFF, work_.size());
  std::memcpy(w, kSignature, 4);
  w[kCdbAt] = um::kAnnounceOperation;
  w[kCdbAt + 1] = sub_code;
  w[kMarkerAt] = wire::kVendorMarker0;
  w[kMarkerAt + 1] = wire::kVendorMarker1;
  std::mt19937 random(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  uint8_t* source = w + um::kSector;
  for (int i = 0; i < 4; ++i) source[i] = static_cast<uint8_t>(random());
  std::memcpy(source + kTrailerAt, kTrailer, 3);
  for (int j = 0; j < 4; ++j) {
    uint8_t* check = w + (2 + j) * um::kSector;
    // With source bytes 10 20 30 40 in hex, sector 2 starts 00 30 20 50 and sector 3 starts 30 00
    // 10 60.
    for (int i = 0; i < 4; ++i) check[i] = source[j] ^ source[i];
    for (size_t i = 4; i < kTrailerAt; ++i) check[i] = static_cast<uint8_t>(random());
    std::memcpy(check + kTrailerAt, kTrailer, 3);
    std::memset(check + kTrailerAt + 3, 0xFF, 3);
  }
}

void UMEngine::BuildCommandSector(std::span<const uint8_t> cdb) {
  uint8_t* s = command_sector_.data();
  std::memset(s, 0, um::kSector);
  std::memcpy(s, kSignature, 4);
  std::memcpy(s + kCdbAt, cdb.data(), std::min<size_t>(cdb.size(), 16));
  // A 16-byte CDB fills bytes 15 to 30, so the marker has to be written after the copy; it
  // replaces CDB bytes 14 and 15.
  s[kMarkerAt] = wire::kVendorMarker0;
  s[kMarkerAt + 1] = wire::kVendorMarker1;
}

ResultCode UMEngine::Outcome::Result() const {
  if (error != 0) return IsDeviceGoneError(error) ? result::kNoDevice : result::kSystemFailure;
  return status;
}

ResultCode UMEngine::StatusOf(const uint8_t* sector) {
  if (std::memcmp(sector, kStatusSignature, 4) != 0 || sector[kStatusByteAt] == 0) return result::kSuccess;
  if (sector[kStatusByteAt] != kStatusFailed) return result::kSystemFailure;  // phase error: not answered
  return ResultCodeOfSenseData(std::span<const uint8_t>(sector + kStatusSenseAt, kStatusSenseLength));
}

ResultCode UMEngine::Exchange(std::span<const uint8_t> cdb, Direction direction, std::span<uint8_t> data) {
  std::lock_guard lock(mutex_);
  if (!file_) return result::kNoDevice;
  if (cdb.empty()) return result::kSuccess;
  Outcome outcome;
  if (cdb[0] == kTestUnitReady) {
    // Not carried, but whether the file still reaches the device is what the caller asks.
    outcome.Note(Read(status_sector_.data(), um::kSector, um::kStatusOffset));
    return outcome.Result();
  }
  if (cdb.size() < 2 || !Carried(cdb[0], cdb[1])) return result::kSuccess;
  const uint8_t operation = cdb[0], sub = cdb[1];
  if (operation == 0xD8 && sub == 0x00 && cdb.size() > 4 && cdb[2] == 0x03) {
    StatusPoll(cdb, data, outcome);
  } else if (operation == 0xD9) {
    Packet(sub == 0x28, data, outcome);
  } else if (operation == 0xF0 && sub == 0x10) {
    IsoSectors(data, outcome);
  } else if (direction == Direction::kOut) {
    CommandWithDataOut(cdb, data, outcome);
  } else {
    CommandWithReply(cdb, data, outcome);
  }
  return outcome.Result();
}

void UMEngine::StatusPoll(std::span<const uint8_t> cdb, std::span<uint8_t> reply, Outcome& outcome) {
  // With nothing to offer the host only reads the idle status.
  const uint16_t count = wire::LoadBe16(&cdb[3]);
  if (count != 0) {
    BuildCommandSector(cdb);
    outcome.Note(Write(command_sector_.data(), um::kSector, um::kCommandOffset));
    outcome.Note(Read(status_sector_.data(), um::kSector, um::kStatusOffset));
  } else {
    outcome.Note(Read(status_sector_.data(), um::kSector, um::kIdleStatusOffset));
  }
  CopyReply(status_sector_.data(), um::kSector, reply);
  pc_.clock().Sleep(kPollPauseMs);
}

void UMEngine::Packet(bool read, std::span<uint8_t> unit, Outcome& outcome) {
  const uint32_t length = static_cast<uint32_t>(unit.size());
  // Units move straight between the caller's buffer and the file when it meets the alignment rule.
  if (Aligned(unit.data(), length)) {
    outcome.Note(read ? Read(unit.data(), length, um::kPacketOffset)
                      : Write(unit.data(), length, um::kPacketOffset));
  } else {
    // Whole sectors through the engine's own buffer; a longer request than a unit gets its own.
    const size_t whole = size_t{SectorsFor(length)} * um::kSector;
    std::optional<platform::SectorBuffer> larger;
    if (whole > packet_.size()) larger.emplace(whole);
    uint8_t* bounce = larger ? larger->data() : packet_.data();
    if (read) {
      outcome.Note(Read(bounce, static_cast<uint32_t>(whole), um::kPacketOffset));
      CopyReply(bounce, whole, unit);
    } else {
      if (length) std::memcpy(bounce, unit.data(), length);
      if (whole > length) std::memset(bounce + length, 0, whole - length);
      outcome.Note(Write(bounce, static_cast<uint32_t>(whole), um::kPacketOffset));
    }
  }
  std::memset(status_sector_.data(), 0, um::kSector);
  outcome.Note(Read(status_sector_.data(), um::kSector, um::kTransferStatusOffset));
  outcome.status = StatusOf(status_sector_.data());
}

void UMEngine::IsoSectors(std::span<const uint8_t> sectors, Outcome& outcome) {
  // The device learns the amount from the size of the write.
  platform::SectorBuffer scratch(size_t{SectorsFor(static_cast<uint32_t>(sectors.size()))} * um::kSector);
  if (!sectors.empty()) std::memcpy(scratch.data(), sectors.data(), sectors.size());
  outcome.Note(Write(scratch.data(), static_cast<uint32_t>(scratch.size()), um::kIsoOffset));
}

void UMEngine::CommandWithDataOut(std::span<const uint8_t> cdb, std::span<const uint8_t> data,
                                  Outcome& outcome) {
  BuildCommandSector(cdb);
  platform::SectorBuffer scratch(size_t{SectorsFor(static_cast<uint32_t>(data.size())) + 1} * um::kSector);
  std::memcpy(scratch.data(), command_sector_.data(), um::kSector);
  if (!data.empty()) std::memcpy(scratch.data() + um::kSector, data.data(), data.size());
  outcome.Note(Write(scratch.data(), static_cast<uint32_t>(scratch.size()), um::kCommandOffset));
  std::memset(scratch.data(), 0, um::kSector);
  outcome.Note(Read(scratch.data(), um::kSector, um::kStatusOffset));
  outcome.status = StatusOf(scratch.data());
}

void UMEngine::CommandWithReply(std::span<const uint8_t> cdb, std::span<uint8_t> reply, Outcome& outcome) {
  BuildCommandSector(cdb);
  outcome.Note(Write(command_sector_.data(), um::kSector, um::kCommandOffset));
  // The status sector, then the reply in the sectors after it.
  platform::SectorBuffer scratch(size_t{SectorsFor(static_cast<uint32_t>(reply.size())) + 1} * um::kSector);
  outcome.Note(Read(scratch.data(), static_cast<uint32_t>(scratch.size()), um::kStatusOffset));
  outcome.status = StatusOf(scratch.data());
  CopyReply(scratch.data() + um::kSector, scratch.size() - um::kSector, reply);
}

// Copies the shorter of the two lengths; reply bytes beyond what is available keep their old
// values.
void UMEngine::CopyReply(const uint8_t* from, size_t available, std::span<uint8_t> reply) {
  if (!reply.empty()) std::memcpy(reply.data(), from, std::min(reply.size(), available));
}

void UMEngine::Detach() {
  std::lock_guard lock(mutex_);
  if (!file_ && !create_failed_) return;
  if (file_) {
    std::memset(work_.data(), 0, work_.size());
    Read(work_.data(), um::kSector, um::kStatusOffset);
    file_.reset();
  }
  create_failed_ = false;
}

void UMEngine::Trace(const char* format, uint32_t error) {
  char line[96];
  std::snprintf(line, sizeof line, format, static_cast<int>(error));
  pc_.process().DebugOutput(line);
}

uint32_t UMEngine::Read(void* buffer, uint32_t length, uint32_t offset) {
  if (!file_) return platform::win_error::kInvalidHandle;
  try {
    uint32_t error = 0, got = 0;
    if (!file_->Seek(offset, &error)) {
      Trace("UMEngine::Read SetFilePointer Err[%d]\r\n", error);
      return error ? error : platform::win_error::kReadFault;
    }
    if (!file_->Read(buffer, length, &got, &error)) {
      Trace("UMEngine::Read Err[%d]\r\n", error);
      return error ? error : platform::win_error::kReadFault;
    }
  } catch (const std::exception&) {
    // A failing file layer ends this read only.
    return platform::win_error::kReadFault;
  }
  return 0;
}

uint32_t UMEngine::Write(const void* data, uint32_t length, uint32_t offset) {
  if (!file_) return platform::win_error::kInvalidHandle;
  try {
    uint32_t error = 0, written = 0;
    if (!file_->Seek(offset, &error)) {
      Trace("UMEngine::Write SetFilePointer Err[%d]\r\n", error);
      return error ? error : platform::win_error::kWriteFault;
    }
    if (!file_->Write(data, length, &written, &error)) {
      Trace("UMEngine::User Mode Write Error[%d]\r\n", error);
      return error ? error : platform::win_error::kWriteFault;
    }
  } catch (const std::exception&) {
    // A failing file layer ends this write only.
    return platform::win_error::kWriteFault;
  }
  return 0;
}

std::shared_ptr<UMEngine> UserModeChannels::For(char letter) {
  std::lock_guard lock(mutex_);
  std::weak_ptr<UMEngine>& slot = engines_[letter];
  std::shared_ptr<UMEngine> engine = slot.lock();
  if (!engine) {
    engine = std::make_shared<UMEngine>(pc_);
    slot = engine;
  }
  return engine;
}

}  // namespace halvex::devlib
