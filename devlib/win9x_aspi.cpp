/*
 * Wraps the system's ASPI layer for device commands and for the queries of the device list.
 * Initialise loads the layer and sets ready_, which Execute and Int13UnitOf require. IsNotCdrom
 * does not look at ready_ but loads the layer itself if needed, and DriveMapQuery asks the layer
 * directly. Release withdraws readiness, so Initialise must succeed again before further commands
 * are carried.
 */
#include "devlib/win9x_aspi.h"

#include <algorithm>
#include <vector>

namespace halvex::devlib {
namespace {

constexpr uint8_t kCheckCondition = 2;

}  // namespace

// For example, 0x00020301 becomes adapter 2, target 3, LUN 1; bits 24 to 31 are dropped.
platform::AspiAddress SplitAspiAddress(int32_t address) {
  const auto a = static_cast<uint32_t>(address);
  return {static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
}

// The table is indexed by the type code, so its order matters: IsNotCdrom compares the text at
// position 5. Codes 11 to 29 and those above 31 give an empty name.
std::string PeripheralTypeName(uint8_t type) {
  static const char* const kNames[] = {"Disk Device",
                                       "Tape Device",
                                       "Printer",
                                       "Processor",
                                       "Write-once read-multiple",
                                       "CD-ROM device",
                                       "Scanner device",
                                       "Optical memory device",
                                       "Medium Changer device",
                                       "Communications device",
                                       "Reserved (low)"};
  if (type < std::size(kNames)) return kNames[type];
  if (type == 30) return "Reserved (high)";
  if (type == 31) return "Unknown or no device type";
  return {};
}

int Win9xAspi::Initialise() {
  if (!aspi_.Load()) return 0;
  if (!aspi_.HasEntryPoint("GetASPI32SupportInfo")) {
    aspi_.Unload();
    return 0;
  }
  const uint32_t info = aspi_.GetSupportInfo();
  const bool answered = ((info >> 8) & 0xFF) == platform::aspi_status::kCompleted;
  // The low byte of the answer is the adapter count and the next byte the status. The count is
  // stored before ready_, so a thread that sees ready() return true also sees the count belonging
  // to it.
  adapter_count_.store(answered ? static_cast<int>(info & 0xFF) : 0, std::memory_order_release);
  ready_.store(answered, std::memory_order_release);
  return answered ? 1 : 0;
}

void Win9xAspi::Release() {
  // Readiness goes first, so a command that starts during the unload is refused.
  ready_.store(false, std::memory_order_release);
  aspi_.Unload();
}

// Loads the layer on demand, which lets IsNotCdrom work before Initialise has run.
bool Win9xAspi::HaveSendCommand() {
  if (!aspi_.Loaded() && !aspi_.Load()) return false;
  return aspi_.HasEntryPoint("SendASPI32Command");
}

ResultCode Win9xAspi::Execute(int32_t address, std::span<const uint8_t> cdb, Direction direction,
                              std::span<uint8_t> data, uint32_t timeout_seconds) {
  if (!ready()) return result::kSystemFailure;
  if (!HaveSendCommand()) return result::kNoDevice;
  platform::AspiScsiRequest request;
  request.address = SplitAspiAddress(address);
  request.flags =
      direction == Direction::kIn ? platform::aspi_flags::kDataIn : platform::aspi_flags::kDataOut;
  request.cdb_length = static_cast<uint8_t>(std::min<size_t>(cdb.size(), 16));
  std::copy_n(cdb.begin(), request.cdb_length, request.cdb.begin());
  // A private copy: a failed request leaves the caller's buffer as it was.
  std::vector<uint8_t> copy(data.size() + 1, 0);
  if (direction == Direction::kOut) std::copy(data.begin(), data.end(), copy.begin());
  // The span leaves out the extra byte of the copy, which is there so that the buffer pointer
  // stays valid for a command without data.
  request.buffer = std::span<uint8_t>(copy.data(), data.size());

  const platform::AspiScsiResult answer = aspi_.ExecuteScsi(request, timeout_seconds * 1000);
  switch (answer.status) {
    case platform::aspi_status::kCompleted:
      if (direction == Direction::kIn) std::copy_n(copy.begin(), data.size(), data.begin());
      return result::kSuccess;
    case platform::aspi_status::kError:
      // Only a check condition comes with sense data to translate; other target statuses are
      // reported as a missing device.
      return answer.target_status == kCheckCondition ? ResultCodeOfSenseData(answer.sense)
                                                     : result::kNoDevice;
    case platform::aspi_status::kInvalidHostAdapter:
    case platform::aspi_status::kNoDevice:
      return result::kNoDevice;
    case platform::aspi_status::kPending:
    case 0x02:
    case 0x03:
    case 0x80:
    case 0xE0:
    case 0xE4:
    case 0xE5:
    case 0xE6:
      return result::kSystemFailure;
    default:
      return request.cdb_length;  // non-zero: a failure
  }
}

int Win9xAspi::IsNotCdrom(int32_t address) {
  if (!HaveSendCommand()) return 0;
  const platform::AspiQueryResult answer = aspi_.GetDeviceType(SplitAspiAddress(address));
  std::string name =
      answer.status == platform::aspi_status::kCompleted ? PeripheralTypeName(answer.value) : std::string();
  return name == "CD-ROM device" ? 0 : 1;
}

// Unlike IsNotCdrom, this does not load the layer on demand; before a successful Initialise the
// answer is 255.
uint8_t Win9xAspi::Int13UnitOf(int32_t address) {
  if (!ready() || !aspi_.HasEntryPoint("SendASPI32Command")) return 255;
  const platform::AspiQueryResult answer = aspi_.GetDiskInt13Drive(SplitAspiAddress(address));
  return answer.status == platform::aspi_status::kCompleted ? answer.value : 255;
}

std::optional<uint8_t> Win9xAspi::DriveMapQuery(char letter) {
  std::optional<uint8_t> unit = aspi_.DriveMapUnit(letter);
  // Dropping 0xFF keeps a letter without a unit from matching a device whose own unit is unknown
  // and reported as 255.
  if (!unit || *unit == 0xFF) return std::nullopt;
  return unit;
}

}  // namespace halvex::devlib
