#include "devlib/device_scsi_target.h"

#include <algorithm>
#include <vector>

#include "devlib/device_pass_through.h"
#include "devlib/umengine.h"

namespace halvex::devlib {
namespace {

constexpr uint32_t kAspiTimeoutSeconds = 5;

// Pass-through is allowed when the system drive can be opened for raw access.
bool SystemDriveOpens(platform::Platform& pc) {
  std::string windows = pc.process().WindowsDirectory();
  if (windows.empty()) return false;
  return pc.drives().OpenRawDrive(windows[0], nullptr) != nullptr;
}

}  // namespace

ScsiTarget::ScsiTarget(DeviceEnvironment environment) : environment_(std::move(environment)) {
  platform::SystemVersion version = pc().process().Version();
  if (version.known) {
    use_aspi_ = version.platform_id == 0 || version.platform_id == 1;
    nt6_ = version.platform_id == 2 && version.major >= 6;  // Vista and every later NT
  }
  pass_through_ = nt6_ || SystemDriveOpens(pc());
  if (!pass_through_) engine_ = std::make_unique<UMEngine>(pc());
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
}

bool ScsiTarget::Open(int entry) {
  if (!ValidEntry(entry)) return false;
  Entry& target = entries_[entry];
  // A unit found by its ASPI address alone has no drive to attach to; its commands go through ASPI,
  // so the address is all it needs. Without this no Windows 9x device could ever be identified.
  if (!pass_through_ && use_aspi_ && target.letter == 0) return target.aspi_address >= 0;
  if (!pass_through_) return target.letter != 0 && engine_->Attach(target.letter);
  target.handle.reset();
  if (target.letter == 0) return false;
  target.handle = pc().drives().OpenRawDrive(target.letter, nullptr);
  if (!target.handle) return false;
  if (pc().drives().TypeOf(target.letter) == platform::DriveType::kCdrom) is_cdrom_ = true;
  return true;
}

void ScsiTarget::CloseHandles() {
  if (use_aspi_) return;
  for (Entry& entry : entries_) entry.handle.reset();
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
  // The file channel reports nothing back; every user-mode command counts as done.
  engine_->Exchange(std::span<const uint8_t>(cdb.bytes.data(), cdb_length), direction, data);
  return result::kSuccess;
}

ResultCode ScsiTarget::ExecutePassThrough(platform::DriveHandle& handle, const Cdb& cdb, Direction direction,
                                          std::span<uint8_t> data) {
  const uint32_t length = static_cast<uint32_t>(data.size());
  platform::PassThroughRequest request = MakePassThroughRequest(cdb, direction, length);
  if (request.mode == platform::PassThroughMode::kDirect) {
    return ResultOfPassThrough(request, handle.PassThrough(request, data), direction, length);
  }
  // The buffered request has its own data area; the caller's buffer sees it only on success.
  std::vector<uint8_t> area(length, 0);
  if (direction == Direction::kOut) std::copy(data.begin(), data.end(), area.begin());
  ResultCode code = ResultOfPassThrough(request, handle.PassThrough(request, area), direction, length);
  if (code == result::kSuccess && direction == Direction::kIn)
    std::copy(area.begin(), area.end(), data.begin());
  return code;
}

ResultCode ScsiTarget::TestUnitReady() {
  ResultCode code = Execute(cdb::TestUnitReady(), Direction::kIn, {});
  return code == result::kCheckWithoutSense ? result::kUnitNotReady : code;
}

}  // namespace halvex::devlib
