// ASPI facet: the Windows 9x path to SCSI devices — the ASPI layer of "wnaspi32.dll" — and the vwin32
// drive-map request that names a drive letter's INT 13h unit.
// Contract for every backend:
//  - Nothing works before Load() succeeded; the requests then answer the ASPI status 0x82 (no device).
//  - ExecuteScsi waits for the request (at most `timeout_ms`); a request still pending then reports
//    status 0. For data in, the reply goes into `buffer` (which the backend owns for the call only;
//    a backend keeps its own copy alive for a request the ASPI layer may still complete later).
//  - Callable from several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace halvex::platform {

// SRB status values.
namespace aspi_status {
inline constexpr uint8_t kPending = 0x00;
inline constexpr uint8_t kCompleted = 0x01;
inline constexpr uint8_t kAborted = 0x02;
inline constexpr uint8_t kError = 0x04;
inline constexpr uint8_t kInvalidHostAdapter = 0x81;
inline constexpr uint8_t kNoDevice = 0x82;
}  // namespace aspi_status

// SRB flags of an execute request.
namespace aspi_flags {
inline constexpr uint8_t kDataIn = 0x08;
inline constexpr uint8_t kDataOut = 0x10;
inline constexpr uint8_t kEventNotify = 0x40;
}  // namespace aspi_flags

struct AspiAddress {
  uint8_t host_adapter = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
};

struct AspiScsiRequest {
  AspiAddress address;
  uint8_t flags = 0;
  std::span<uint8_t> buffer;  // data out: read; data in: written
  uint8_t cdb_length = 0;
  std::array<uint8_t, 16> cdb{};
};

struct AspiScsiResult {
  uint8_t status = aspi_status::kPending;
  uint8_t target_status = 0;
  std::array<uint8_t, 14> sense{};  // fixed format, as much as the request's sense length (14)
};

// Answer of a get-device-type or get-disk-information request: its status and the byte it asks for.
struct AspiQueryResult {
  uint8_t status = aspi_status::kNoDevice;
  uint8_t value = 0xFF;
};

class Aspi {
 public:
  virtual ~Aspi() = default;
  // Loads "wnaspi32.dll" unless it is loaded.
  virtual bool Load() = 0;
  virtual bool Loaded() = 0;
  // Whether the loaded module has the named entry point ("GetASPI32SupportInfo", "SendASPI32Command").
  virtual bool HasEntryPoint(const char* name) = 0;
  // GetASPI32SupportInfo: high byte of the low word the status (1 completed), low byte the adapter count.
  virtual uint32_t GetSupportInfo() = 0;
  virtual void Unload() = 0;

  virtual AspiScsiResult ExecuteScsi(const AspiScsiRequest& request, uint32_t timeout_ms) = 0;
  // Get device type (SRB command 1): the peripheral device type.
  virtual AspiQueryResult GetDeviceType(const AspiAddress& address) = 0;
  // Get disk information (SRB command 6): the INT 13h drive.
  virtual AspiQueryResult GetDiskInt13Drive(const AspiAddress& address) = 0;
  // The vwin32 drive-map request (DOS IOCTL 440Dh minor 6Fh) for a drive: its INT 13h unit as the
  // system reports it (0xFF for none), or nothing when the request failed.
  virtual std::optional<uint8_t> DriveMapUnit(char letter) = 0;
};

}  // namespace halvex::platform
