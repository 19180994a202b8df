// Drives facet: the PC's drive letters, raw drive handles with SCSI pass-through, and files opened
// without system buffering.
// Contract for every backend:
//  - Drives are named by their upper- or lower-case letter; the backend forms "X:\" and "\\.\X:".
//  - OpenRawDrive() and OpenUnbuffered() return null on failure and store a Windows error code in *error.
//  - PassThrough() reports a failed request with ok = false and the system error: kDevNotExist when the
//    device is gone, kSemTimeout when the device did not answer within the request's time-out.
//  - Unbuffered files need sector-aligned positions, lengths and buffer addresses (the volume's sector
//    size, BytesPerSector; buffers from SectorBuffer meet the rule for every size up to
//    kUnbufferedAlignment); a read or write that breaks the rule fails with kInvalidParameter.
//  - An unbuffered file is not shared: while it is open, another open of it for reading or writing fails
//    with kSharingViolation.
//  - A handle whose device went away (unplugged, or removed and plugged in again) stays dead: every later
//    request on it fails with the error the system returns for a vanished device (the storage stack
//    answers one of several: kDeviceNotConnected, kNoSuchDevice, kFileInvalid, ...).
//  - QueryStorageProperty opens "\\.\X:" without access rights (which any user may), so it works where
//    OpenRawDrive is refused.
//  - Drive calls on a drive without a medium show the system's "No disk" box unless the calling thread's
//    error mode holds kFailCriticalErrors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace halvex::platform {

// GetDriveType's answers.
enum class DriveType : uint32_t {
  kUnknown = 0,
  kNoRootDir = 1,
  kRemovable = 2,
  kFixed = 3,
  kRemote = 4,
  kCdrom = 5,
  kRamDisk = 6,
};

enum class PassThroughMode : uint8_t {
  kBuffered,  // IOCTL_SCSI_PASS_THROUGH: data copied through the request's own data area
  kDirect,    // IOCTL_SCSI_PASS_THROUGH_DIRECT: the system moves the data to or from the caller's buffer
};

// Data area of a buffered request: the most a buffered request carries.
inline constexpr uint32_t kBufferedDataAreaSize = 16384;
// Sense bytes a request can return.
inline constexpr size_t kSenseAreaSize = 32;

// One SCSI pass-through request, in the terms of the system's SCSI_PASS_THROUGH header. The backend
// lays it out in the system's own structure.
struct PassThroughRequest {
  PassThroughMode mode = PassThroughMode::kBuffered;
  uint8_t path_id = 0;
  uint8_t target_id = 0;
  uint8_t lun = 0;
  uint8_t cdb_length = 0;
  uint8_t sense_info_length = 0;
  uint8_t data_in = 0;  // 1 (SCSI_IOCTL_DATA_IN): from the device; 0 (SCSI_IOCTL_DATA_OUT): to it
  uint32_t data_transfer_length = 0;
  uint32_t timeout_seconds = 0;
  std::array<uint8_t, 16> cdb{};
};

struct PassThroughResult {
  bool ok = false;     // the control call succeeded
  uint32_t error = 0;  // Windows error code when it did not
  uint8_t scsi_status = 0;
  std::array<uint8_t, kSenseAreaSize> sense{};  // the first sense_info_length bytes come from the device
  uint32_t data_transfer_length = 0;            // bytes the device moved, as the system returns it
};

// An open "\\.\X:" handle. Not safe for concurrent use.
class DriveHandle {
 public:
  virtual ~DriveHandle() = default;
  // Sends one request. `data` holds at least data_transfer_length bytes: the bytes to send for data
  // out, the place for the reply for data in (only the bytes the device moved are written).
  virtual PassThroughResult PassThrough(const PassThroughRequest& request, std::span<uint8_t> data) = 0;
};

// A file opened without system buffering and with write-through. Not safe for concurrent use.
class UnbufferedFile {
 public:
  virtual ~UnbufferedFile() = default;
  // SetFilePointer from the start of the file.
  virtual bool Seek(uint64_t offset, uint32_t* error) = 0;
  // ReadFile / WriteFile at the current position, which then moves by the bytes moved.
  virtual bool Read(void* buffer, uint32_t length, uint32_t* got, uint32_t* error) = 0;
  virtual bool Write(const void* data, uint32_t length, uint32_t* written, uint32_t* error) = 0;
  virtual bool Flush() = 0;
};

inline constexpr uint32_t kSectorSize = 512;

// STORAGE_BUS_TYPE values the library looks at.
enum class StorageBus : uint8_t {
  kUnknown = 0,
  kScsi = 1,
  kAtapi = 2,
  kAta = 3,
  kUsb = 7,
  kSata = 11,
  kSd = 12,
  kNvme = 17,
};

// The StorageDeviceProperty answer of IOCTL_STORAGE_QUERY_PROPERTY.
struct StorageProperty {
  uint8_t device_type = 0;  // SCSI peripheral device type: 0 direct access, 5 CD-ROM
  bool removable_media = false;
  StorageBus bus = StorageBus::kUnknown;
  std::string vendor;   // INQUIRY vendor, blanks at the end removed
  std::string product;  // INQUIRY product, blanks at the end removed
};

// SetThreadErrorMode's SEM_FAILCRITICALERRORS: no "No disk" or critical-error box for this thread.
inline constexpr uint32_t kFailCriticalErrors = 0x0001;

// How OpenUnbuffered finds the file.
enum class UnbufferedOpen : uint8_t {
  kExisting,      // OPEN_EXISTING
  kCreateAlways,  // CREATE_ALWAYS: an existing file is truncated
  kOpenAlways,    // OPEN_ALWAYS: created when missing, an existing file keeps its content
};
// Buffers for unbuffered I/O are aligned to this (a multiple of every sector size in use).
inline constexpr size_t kUnbufferedAlignment = 4096;

// A zero-filled heap block aligned for unbuffered I/O.
class SectorBuffer {
 public:
  explicit SectorBuffer(size_t size);
  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }
  std::span<uint8_t> span() { return {data_.get(), size_}; }

 private:
  struct Free {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t[], Free> data_;
  size_t size_;
};

// What the system tells the owner of a handle about the removal of its device (the DBT_DEVTYP_HANDLE
// notifications of RegisterDeviceNotification). The calls come on a thread of the backend, one at a
// time, and the system waits for each: the removal goes on only when every handle on the device is
// closed by the time query_remove returns.
struct RemovalEvents {
  std::function<void()> query_remove;         // DBT_DEVICEQUERYREMOVE: close the handle now
  std::function<void()> query_remove_failed;  // DBT_DEVICEQUERYREMOVEFAILED: it may be opened again
  std::function<void()> remove_complete;      // DBT_DEVICEREMOVECOMPLETE: the device is gone
};

// A registration for RemovalEvents; destroying it unregisters (no call comes after the destructor).
class RemovalWatch {
 public:
  virtual ~RemovalWatch() = default;
};

class Drives {
 public:
  virtual ~Drives() = default;
  // GetLogicalDrives: bit 0 = A:, bit 25 = Z:.
  virtual uint32_t LogicalDriveMask() = 0;
  // GetDriveType of "X:\".
  virtual DriveType TypeOf(char letter) = 0;
  // Sectors per cluster x bytes per sector x total clusters of "X:\"; false when it cannot be read.
  virtual bool TotalBytes(char letter, uint64_t* bytes) = 0;
  // Bytes per sector of "X:\"; 0 when it cannot be read.
  virtual uint32_t BytesPerSector(char letter) = 0;
  // "\\.\X:" for reading and writing, shared for reading and writing, existing only. Needs
  // administrator rights: a standard user gets kAccessDenied.
  virtual std::unique_ptr<DriveHandle> OpenRawDrive(char letter, uint32_t* error) = 0;
  // IOCTL_STORAGE_QUERY_PROPERTY on "\\.\X:" opened without access rights; false (with *error) when
  // the drive cannot be asked.
  virtual bool QueryStorageProperty(char letter, StorageProperty* property, uint32_t* error) = 0;
  // A file for reading and writing, not shared, without system buffering and with write-through;
  // a file it creates is hidden, a system file and kept out of content indexing.
  virtual std::unique_ptr<UnbufferedFile> OpenUnbuffered(const std::string& path, UnbufferedOpen how,
                                                         uint32_t* error) = 0;
  // SetThreadErrorMode for the calling thread; the mode it had before.
  virtual uint32_t SetThreadErrorMode(uint32_t mode) = 0;
  // Registers for the removal notifications of the device behind drive `letter` (on a handle of its
  // own, opened without access rights and closed with the owner's at query_remove); null when the
  // drive cannot be watched.
  virtual std::unique_ptr<RemovalWatch> WatchRemoval(char letter, RemovalEvents events) = 0;
};

}  // namespace halvex::platform
