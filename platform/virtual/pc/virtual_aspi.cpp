/*
 * Answers ASPI requests from whichever cable end is plugged in at the moment. Load has to succeed
 * first; until then no address resolves to a unit. ExecuteScsi, GetDeviceType and
 * GetDiskInt13Drive each look their address up anew through UnitAt, so a changed cable shows at
 * the next request. The mutex guards only loaded_ and is not held while a command runs on the
 * cable.
 */
#include "platform/virtual/pc/virtual_aspi.h"

#include <algorithm>
#include <cstring>

namespace halvex::platform {

bool VirtualAspi::Load() {
  std::lock_guard lock(mutex_);
  loaded_ = installed_;
  return loaded_;
}

bool VirtualAspi::Loaded() {
  std::lock_guard lock(mutex_);
  return loaded_;
}

bool VirtualAspi::HasEntryPoint(const char* name) {
  return Loaded() &&
         (std::strcmp(name, "GetASPI32SupportInfo") == 0 || std::strcmp(name, "SendASPI32Command") == 0);
}

uint32_t VirtualAspi::GetSupportInfo() {
  if (!Loaded()) return 0;
  // The status goes in bits 8 to 15 and the number of adapters in the lowest byte.
  return uint32_t{aspi_status::kCompleted} << 8 | 1;  // one host adapter
}

void VirtualAspi::Unload() {
  std::lock_guard lock(mutex_);
  loaded_ = false;
}

std::optional<CableUnit> VirtualAspi::UnitAt(const AspiAddress& address,
                                             std::shared_ptr<CableEndpoint>* end) {
  // Loaded locks the non-recursive mutex_ itself, so callers of UnitAt must not hold it.
  if (!Loaded() || address.host_adapter != 0 || address.target != 0) return std::nullopt;
  std::shared_ptr<CableEndpoint> cable = drives_.cable();
  if (!cable || !cable->Connected()) return std::nullopt;
  for (const CableUnit& unit : cable->Describe()) {
    if (unit.unit == address.lun) {
      // Hands out the very end the unit was found on, so the caller's command goes there even if
      // another cable is plugged in meanwhile.
      if (end) *end = cable;
      return unit;
    }
  }
  return std::nullopt;
}

AspiScsiResult VirtualAspi::ExecuteScsi(const AspiScsiRequest& request, uint32_t) {
  AspiScsiResult result;
  std::shared_ptr<CableEndpoint> end;
  if (!UnitAt(request.address, &end)) {
    result.status = aspi_status::kNoDevice;
    return result;
  }
  DataDirection direction = DataDirection::kNone;
  // With both flags set, out wins because it is tested last; with neither, no data moves.
  if (request.flags & aspi_flags::kDataIn) direction = DataDirection::kIn;
  if (request.flags & aspi_flags::kDataOut) direction = DataDirection::kOut;
  std::span<const uint8_t> out =
      direction == DataDirection::kOut ? request.buffer : std::span<const uint8_t>();
  const uint32_t in_length =
      direction == DataDirection::kIn ? static_cast<uint32_t>(request.buffer.size()) : 0;
  CommandReply reply =
      end->Command(request.address.lun, std::span<const uint8_t>(request.cdb.data(), request.cdb_length),
                   direction, out, in_length);
  if (reply.outcome == CommandOutcome::kDeviceGone) {
    result.status = aspi_status::kNoDevice;
  } else if (reply.outcome == CommandOutcome::kTimedOut) {
    result.status = aspi_status::kPending;
  } else if (reply.scsi_status != 0) {
    result.status = aspi_status::kError;
    result.target_status = reply.scsi_status;
    std::copy_n(reply.sense.begin(), result.sense.size(), result.sense.begin());
  } else {
    result.status = aspi_status::kCompleted;
    if (direction == DataDirection::kIn) {
      // Copies no more than the smaller of the two sizes: a short reply leaves the rest of the
      // buffer untouched, a long one is cut off.
      std::copy_n(reply.data.begin(), std::min(reply.data.size(), request.buffer.size()),
                  request.buffer.begin());
    }
  }
  return result;
}

AspiQueryResult VirtualAspi::GetDeviceType(const AspiAddress& address) {
  std::optional<CableUnit> unit = UnitAt(address, nullptr);
  if (!unit) return {};
  return {aspi_status::kCompleted, static_cast<uint8_t>(unit->kind)};
}

AspiQueryResult VirtualAspi::GetDiskInt13Drive(const AspiAddress& address) {
  std::optional<CableUnit> unit = UnitAt(address, nullptr);
  if (!unit) return {};
  // A unit that is not a removable disk still completes, with 0xFF in place of a drive number.
  return {aspi_status::kCompleted, unit->kind == UnitKind::kRemovableDisk ? kCableDiskUnit : uint8_t{0xFF}};
}

std::optional<uint8_t> VirtualAspi::DriveMapUnit(char letter) {
  if (!installed_) return std::nullopt;  // no vwin32 outside Windows 9x
  // Clearing bit 0x20 makes an ASCII letter upper-case, 'd' (0x64) becoming 'D' (0x44). The
  // constructor folds cable_letter_ the same way, so the two compare directly.
  letter = static_cast<char>(letter & ~0x20);
  if (letter == 'C') return kSystemDiskUnit;
  std::shared_ptr<CableEndpoint> cable = drives_.cable();
  if (letter == cable_letter_ && cable && cable->Connected()) return kCableDiskUnit;
  return uint8_t{0xFF};
}

}  // namespace halvex::platform
