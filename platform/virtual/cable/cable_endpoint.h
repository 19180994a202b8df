// The plug between a virtual PC and one end of a simulated cable. The calls mirror the frames of the
// virtual cable protocol one for one, so an end served in-process and one served over a socket
// (halvex-cable) look the same to the PC.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace halvex::platform {

enum class UnitKind : uint8_t { kRemovableDisk = 0, kCdrom = 5 };

struct CableUnit {
  uint8_t unit = 0;
  UnitKind kind = UnitKind::kRemovableDisk;
  uint32_t total_kib = 0;  // what the PC reports as the drive's total size
  uint32_t last_lba = 0;
  std::array<char, 8> vendor{};  // INQUIRY vendor, space padded
};

enum class DataDirection : uint8_t { kNone = 0, kIn = 1, kOut = 2 };

enum class CommandOutcome : uint8_t { kCompleted = 0, kTimedOut = 1, kDeviceGone = 2 };

struct CommandReply {
  CommandOutcome outcome = CommandOutcome::kCompleted;
  uint8_t scsi_status = 0;          // 0 good, 2 check condition
  std::array<uint8_t, 18> sense{};  // fixed format: key byte 2 (low nibble), ASC byte 12, ASCQ byte 13
  uint32_t transferred = 0;         // bytes moved (data in: the size of `data`)
  std::vector<uint8_t> data;        // data-in bytes
};

enum class FileOutcome : uint8_t { kOk = 0, kDeviceGone = 2, kIoError = 3 };

struct FileReply {
  FileOutcome outcome = FileOutcome::kOk;
  uint32_t length = 0;        // bytes written or read
  std::vector<uint8_t> data;  // bytes read
};

// What a cable end delivers to its PC on its own: the keyboard and mouse functions, and what the
// switch did on the other PC's command.
struct CableInputSink {
  std::function<void(uint8_t modifiers, uint8_t usage)> keyboard;
  std::function<void(uint8_t buttons, int8_t dx, int8_t dy, int8_t wheel)> mouse;
  std::function<void(uint8_t argument)> switched;
};

// One USB end of the cable as the PC sees it. Calls may come from several threads of the PC; an
// implementation serialises them (one outstanding request per end).
class CableEndpoint {
 public:
  virtual ~CableEndpoint() = default;
  // The units this end presents; empty when the end is unplugged.
  virtual std::vector<CableUnit> Describe() = 0;
  // Whether the end is plugged in (connected); an unplugged end answers every request "device gone".
  virtual bool Connected() = 0;
  // One SCSI command. `out` is the data sent for kOut; `transfer_length` the bytes asked for kIn.
  virtual CommandReply Command(uint8_t unit, std::span<const uint8_t> cdb, DataDirection direction,
                               std::span<const uint8_t> out, uint32_t transfer_length) = 0;
  // The user-mode channel file Open.bin on a unit's disk.
  virtual FileReply FileOpen(uint8_t unit, bool create) = 0;
  virtual FileReply FileWrite(uint8_t unit, uint32_t offset, std::span<const uint8_t> data) = 0;
  virtual FileReply FileRead(uint8_t unit, uint32_t offset, uint32_t length) = 0;
  virtual FileReply FileClose(uint8_t unit) = 0;
  // Where the end delivers keyboard, mouse and switch events; replaces an earlier sink.
  virtual void SetInputSink(CableInputSink sink) = 0;
};

}  // namespace halvex::platform
