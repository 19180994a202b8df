// Drives facet on Windows: GetLogicalDrives, GetDriveType, GetDiskFreeSpace, raw "\\.\X:" handles with
// the SCSI pass-through control calls, and CreateFile without buffering and with write-through.
// The pass-through requests are laid out in the system's own structures (ntddscsi.h), so a 64-bit
// process passes the native layout; on 32-bit systems the blocks are the classic 44/48/80 and 112-byte
// ones.
#pragma once

#include <windows.h>
// clang-format off
#include <winioctl.h>
#include <ntddscsi.h>
// clang-format on

#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/drives.h"
#include "platform/win32/win32_removal_watch.h"

namespace halvex::platform {

// IOCTL_SCSI_PASS_THROUGH's block: header, sense area, 16 KiB data area.
struct NativeBufferedBlock {
  SCSI_PASS_THROUGH header;
  ULONG filler;  // puts the sense area where the 32-bit layout has it
  UCHAR sense[kSenseAreaSize];
  UCHAR data[kBufferedDataAreaSize];
};

// IOCTL_SCSI_PASS_THROUGH_DIRECT's block: header and sense area; the data stays in the caller's buffer.
struct NativeDirectBlock {
  SCSI_PASS_THROUGH_DIRECT header;
  ULONG filler;
  UCHAR sense[64];
};

#if !defined(_WIN64)
static_assert(sizeof(SCSI_PASS_THROUGH) == 44 && offsetof(NativeBufferedBlock, sense) == 48 &&
              offsetof(NativeBufferedBlock, data) == 80 && sizeof(NativeDirectBlock) == 112);
#endif

// Fills `block` for a buffered request; `out_data` is copied into the data area for data out.
void FillNativeBuffered(const PassThroughRequest& request, std::span<const uint8_t> out_data,
                        NativeBufferedBlock* block, DWORD* input_size, DWORD* output_size);
// Fills `block` for a direct request on `data`.
void FillNativeDirect(const PassThroughRequest& request, void* data, NativeDirectBlock* block, DWORD* size);

class Win32Drives : public Drives {
 public:
  uint32_t LogicalDriveMask() override;
  DriveType TypeOf(char letter) override;
  bool TotalBytes(char letter, uint64_t* bytes) override;
  uint32_t BytesPerSector(char letter) override;
  std::unique_ptr<DriveHandle> OpenRawDrive(char letter, uint32_t* error) override;
  bool QueryStorageProperty(char letter, StorageProperty* property, uint32_t* error) override;
  std::unique_ptr<UnbufferedFile> OpenUnbuffered(const std::string& path, UnbufferedOpen how,
                                                 uint32_t* error) override;
  uint32_t SetThreadErrorMode(uint32_t mode) override;
  std::unique_ptr<RemovalWatch> WatchRemoval(char letter, RemovalEvents events) override;

 private:
  std::mutex removal_mutex_;
  std::unique_ptr<Win32RemovalWindow> removal_window_;  // made at the first watch
};

}  // namespace halvex::platform
