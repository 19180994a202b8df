#include "devlib/device_scsi_target.h"

#include <algorithm>
#include <vector>

#include "devlib/device_pass_through.h"
#include "devlib/umengine.h"
#include "platform/files.h"

namespace halvex::devlib {
namespace {

constexpr uint32_t kAspiTimeoutSeconds = 5;
constexpr uint8_t kUnitAttention = 0x6;
// Each pending condition (a reset, then a changed medium, ...) is reported once; three cover them.
constexpr int kUnitAttentionRetries = 3;

}  // namespace

ScsiTarget::ScsiTarget(DeviceEnvironment environment) : environment_(std::move(environment)) {
  platform::SystemVersion version = pc().process().Version();
  if (version.known) {
    use_aspi_ = version.platform_id == platform::kWin32s || version.platform_id == platform::kWindows9x;
    nt6_ = version.platform_id == platform::kWindowsNt && version.major >= 6;  // Vista and every later NT
  }
  // Whether an account may open a drive raw is not a matter of the system's version: an administrator
  // may on every NT, a standard user (the usual Windows 10/11 login) on none. Open tries, per drive.
  // Windows 9x has no raw volume handles; its engine is attached as on every system without them.
  pass_through_ = !use_aspi_;
  if (use_aspi_) engine_ = std::make_shared<UMEngine>(pc());
}

void ScsiTarget::NoteSenseKey(const platform::PassThroughResult& answer) {
  last_sense_key_ = answer.ok && answer.scsi_status != 0 ? (answer.sense[2] & 0x0F) : 0;
}

bool ScsiTarget::AttachUserMode(char letter) {
  if (!engine_) {
    engine_ = environment_.user_mode_channels ? environment_.user_mode_channels->For(letter)
                                              : std::make_shared<UMEngine>(pc());
  }
  return engine_->Attach(letter);
}

ScsiTarget::~ScsiTarget() = default;

void ScsiTarget::SetTarget(char first_letter, char second_letter, int32_t first_aspi, int32_t second_aspi) {
  const bool swap = first_letter != 0 && second_letter != 0 &&
                    pc().drives().TypeOf(first_letter) == platform::DriveType::kCdrom;
  entries_[0].letter = swap ? second_letter : first_letter;
  entries_[0].aspi_address = swap ? second_aspi : first_aspi;
  entries_[1].letter = swap ? first_letter : second_letter;
  entries_[1].aspi_address = swap ? first_aspi : second_aspi;
  for (Entry& entry : entries_) entry.handle.reset();
  // New drives decide their transport afresh; a file channel belongs to the drive it was made on.
  if (!use_aspi_) {
    engine_.reset();
    pass_through_ = true;
  }
}

bool ScsiTarget::Open(int entry) {
  if (!ValidEntry(entry)) return false;
  Entry& target = entries_[entry];
  // A unit found by its ASPI address alone has no drive to attach to; its commands go through ASPI,
  // so the address is all it needs. Without this no Windows 9x device could ever be identified.
  if (use_aspi_ && target.letter == 0) return target.aspi_address >= 0;
  if (use_aspi_) return target.letter != 0 && engine_->Attach(target.letter);
  if (target.letter == 0) return false;
  // Once the channel carries this object's commands it stays: a raw open would be refused again.
  if (!pass_through_) return AttachUserMode(target.letter);
  // Each read-write open of a FAT volume flushes it; a handle already open serves on.
  if (target.handle) return true;
  uint32_t error = 0;
  target.handle = pc().drives().OpenRawDrive(target.letter, &error);
  if (!target.handle) {
    open_error_ = error;
    if (error != platform::win_error::kAccessDenied) return false;
    pass_through_ = false;
    return AttachUserMode(target.letter);
  }
  if (pc().drives().TypeOf(target.letter) == platform::DriveType::kCdrom) is_cdrom_ = true;
  return true;
}

void ScsiTarget::CloseHandles() {
  if (use_aspi_) return;
  for (Entry& entry : entries_) entry.handle.reset();
  // The file channel's handle is one on the drive too; Open attaches again.
  if (engine_) engine_->Detach();
}

ResultCode ScsiTarget::Execute(const Cdb& cdb, Direction direction, std::span<uint8_t> data, int entry) {
  if (!ValidEntry(entry)) return result::kNoDevice;
  const uint8_t cdb_length = std::min<uint8_t>(cdb.length, 16);
  if (use_aspi_) {
    if (!environment_.aspi) return result::kNoDevice;
    return environment_.aspi->Execute(entries_[entry].aspi_address,
                                      std::span<const uint8_t>(cdb.bytes.data(), cdb_length), direction, data,
                                      kAspiTimeoutSeconds);
  }
  if (pass_through_) {
    if (!entries_[entry].handle) return result::kNoDevice;
    return ExecutePassThrough(*entries_[entry].handle, cdb, direction, data);
  }
  if (!engine_) return result::kNoDevice;
  return engine_->Exchange(std::span<const uint8_t>(cdb.bytes.data(), cdb_length), direction, data);
}

ResultCode ScsiTarget::ExecutePassThrough(platform::DriveHandle& handle, const Cdb& cdb, Direction direction,
                                          std::span<uint8_t> data) {
  const uint32_t length = static_cast<uint32_t>(data.size());
  platform::PassThroughRequest request = MakePassThroughRequest(cdb, direction, length);
  if (request.mode == platform::PassThroughMode::kDirect) {
    platform::PassThroughResult answer = handle.PassThrough(request, data);
    NoteSenseKey(answer);
    return ResultOfPassThrough(request, answer, direction, length);
  }
  // The buffered request has its own data area; the caller's buffer sees it only on success.
  std::vector<uint8_t> area(length, 0);
  if (direction == Direction::kOut) std::copy(data.begin(), data.end(), area.begin());
  platform::PassThroughResult answer = handle.PassThrough(request, area);
  NoteSenseKey(answer);
  ResultCode code = ResultOfPassThrough(request, answer, direction, length);
  if (code == result::kSuccess && direction == Direction::kIn)
    std::copy(area.begin(), area.end(), data.begin());
  return code;
}

ResultCode ScsiTarget::TestUnitReady() {
  // A device reports a UNIT ATTENTION (after a reset, a resume, a medium change) once, to the first
  // command after it: that says nothing of whether it is there, so the question is asked again.
  ResultCode code = result::kSuccess;
  for (int attempt = 0; attempt < kUnitAttentionRetries; ++attempt) {
    last_sense_key_ = 0;
    code = Execute(cdb::TestUnitReady(), Direction::kIn, {});
    if (last_sense_key_ != kUnitAttention) break;
  }
  return code == result::kCheckWithoutSense ? result::kUnitNotReady : code;
}

}  // namespace halvex::devlib
