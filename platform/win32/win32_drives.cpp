// Covers every Drives operation with the ANSI API and DeviceIoControl. The request's field values come
// from the caller; this file only lays them into the system structures and issues the call.
#include "platform/win32/win32_drives.h"
#include "platform/win32/win32_last_error.h"

#include <algorithm>
#include <cstring>

namespace halvex::platform {
namespace {

// Gives "C:\" for 'C'; the drive queries below expect a root path with its trailing backslash.
std::string Root(char letter) {
  return std::string(1, letter) + ":\\";
}

// Takes the fields one by one because the buffered and direct headers are different types with the
// same members. Lengths, data buffer and offsets differ between them and are set by the two Fill
// functions.
void CopyHeader(const PassThroughRequest& request, UCHAR* path_id, UCHAR* target_id, UCHAR* lun,
                UCHAR* cdb_length, UCHAR* sense_length, UCHAR* data_in, ULONG* transfer_length,
                ULONG* timeout, UCHAR* cdb) {
  *path_id = request.path_id;
  *target_id = request.target_id;
  *lun = request.lun;
  *cdb_length = request.cdb_length;
  *sense_length = request.sense_info_length;
  *data_in = request.data_in;
  *transfer_length = request.data_transfer_length;
  *timeout = request.timeout_seconds;
  // Copies all 16 bytes whatever cdb_length says, so the request's array must hold that many.
  std::memcpy(cdb, request.cdb.data(), 16);
}

PassThroughResult Failed(uint32_t error) {
  PassThroughResult result;
  result.error = error;
  return result;
}

// Runs only after the control call succeeded. `ok` therefore means that the request was carried
// out by the system; the device may still have refused the command, which shows in scsi_status and
// the sense bytes.
template <typename Header>
void CopyAnswer(const Header& header, const UCHAR* sense, size_t sense_size, PassThroughResult* result) {
  result->ok = true;
  result->scsi_status = header.ScsiStatus;
  // Bounded by the block's sense area, the length in the returned header and the room in the
  // result. With a 64-byte area and a returned length of 18, at most 18 bytes are copied.
  size_t count = std::min<size_t>({sense_size, header.SenseInfoLength, result->sense.size()});
  std::memcpy(result->sense.data(), sense, count);
  result->data_transfer_length = header.DataTransferLength;
}

class Win32DriveHandle : public DriveHandle {
 public:
  explicit Win32DriveHandle(HANDLE handle) : handle_(handle) {}
  ~Win32DriveHandle() override { CloseHandle(handle_); }

  PassThroughResult PassThrough(const PassThroughRequest& request, std::span<uint8_t> data) override {
    // Checked before either path, because Buffered slices the span at this length and Direct hands
    // the system a bare pointer with it.
    if (data.size() < request.data_transfer_length) return Failed(ERROR_INVALID_PARAMETER);
    return request.mode == PassThroughMode::kBuffered ? Buffered(request, data) : Direct(request, data);
  }

 private:
  PassThroughResult Buffered(const PassThroughRequest& request, std::span<uint8_t> data) {
    // The block has a fixed data area; a longer transfer would put the sizes computed by
    // FillNativeBuffered beyond its end.
    if (request.data_transfer_length > kBufferedDataAreaSize) return Failed(ERROR_INVALID_PARAMETER);
    // On the heap because the data area alone is 16 KiB; make_unique also zeroes it, so fields
    // that are not filled go out as 0.
    auto block = std::make_unique<NativeBufferedBlock>();
    DWORD input_size = 0, output_size = 0, returned = 0;
    FillNativeBuffered(request, data.first(request.data_transfer_length), block.get(), &input_size,
                       &output_size);
    // One block serves as input and output: the system writes status, sense and data over the
    // request.
    if (!DeviceIoControl(handle_, IOCTL_SCSI_PASS_THROUGH, block.get(), input_size, block.get(), output_size,
                         &returned, nullptr)) {
      return Failed(GetLastError());
    }
    PassThroughResult result;
    CopyAnswer(block->header, block->sense, sizeof block->sense, &result);
    if (request.data_in == SCSI_IOCTL_DATA_IN) {
      // The returned header holds the count actually moved. If 2048 bytes were asked for and 512
      // came, only 512 are copied and the rest of the caller's buffer keeps its content. The
      // minimum keeps the copy within the requested length.
      uint32_t moved = std::min(result.data_transfer_length, request.data_transfer_length);
      std::memcpy(data.data(), block->data, moved);
    }
    return result;
  }

  // No data is copied here: the device transfers straight to or from the caller's buffer, which
  // must meet the adapter's alignment. Only header and sense travel in the block.
  PassThroughResult Direct(const PassThroughRequest& request, std::span<uint8_t> data) {
    NativeDirectBlock block{};
    DWORD size = 0, returned = 0;
    FillNativeDirect(request, data.data(), &block, &size);
    if (!DeviceIoControl(handle_, IOCTL_SCSI_PASS_THROUGH_DIRECT, &block, size, &block, size, &returned,
                         nullptr)) {
      return Failed(GetLastError());
    }
    PassThroughResult result;
    CopyAnswer(block.header, block.sense, sizeof block.sense, &result);
    return result;
  }

  HANDLE handle_;
};

// Owns a handle opened without buffering. Windows then requires offsets, lengths and buffer
// addresses aligned to the sector size; they are passed on unchanged, so the caller has to align
// them.
class Win32UnbufferedFile : public UnbufferedFile {
 public:
  explicit Win32UnbufferedFile(HANDLE handle) : handle_(handle) {}
  ~Win32UnbufferedFile() override { CloseHandle(handle_); }

  bool Seek(uint64_t offset, uint32_t* error) override {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) ? true : FailWithLastError(error);
  }
  bool Read(void* buffer, uint32_t length, uint32_t* got, uint32_t* error) override {
    DWORD moved = 0;
    // A read at the end of the file succeeds with 0 bytes, so callers must look at the count as
    // well as the result.
    BOOL ok = ReadFile(handle_, buffer, length, &moved, nullptr);
    *got = moved;
    return ok ? true : FailWithLastError(error);
  }
  bool Write(const void* data, uint32_t length, uint32_t* written, uint32_t* error) override {
    DWORD moved = 0;
    BOOL ok = WriteFile(handle_, data, length, &moved, nullptr);
    *written = moved;
    return ok ? true : FailWithLastError(error);
  }
  bool Flush() override { return FlushFileBuffers(handle_) != 0; }

 private:
  HANDLE handle_;
};

}  // namespace

// Sets how much of the block goes in and comes back. In the 32-bit layout, where data starts at
// 80, a 512-byte write sends 80 + 512 = 592 bytes, while a 512-byte read sends the 44-byte header
// and gets up to 592 back.
void FillNativeBuffered(const PassThroughRequest& request, std::span<const uint8_t> out_data,
                        NativeBufferedBlock* block, DWORD* input_size, DWORD* output_size) {
  SCSI_PASS_THROUGH& h = block->header;
  h.Length = sizeof(SCSI_PASS_THROUGH);
  CopyHeader(request, &h.PathId, &h.TargetId, &h.Lun, &h.CdbLength, &h.SenseInfoLength, &h.DataIn,
             &h.DataTransferLength, &h.TimeOutValue, h.Cdb);
  // Both are offsets from the start of the block, not pointers.
  h.DataBufferOffset = offsetof(NativeBufferedBlock, data);
  h.SenseInfoOffset = offsetof(NativeBufferedBlock, sense);
  const DWORD data_end =
      static_cast<DWORD>(offsetof(NativeBufferedBlock, data) + request.data_transfer_length);
  // Every other direction value takes the else branch; a command without data then copies nothing
  // and sends the block up to the data area.
  if (request.data_in == SCSI_IOCTL_DATA_IN) {
    *input_size = sizeof(SCSI_PASS_THROUGH);
  } else {
    std::memcpy(block->data, out_data.data(), std::min<size_t>(out_data.size(), sizeof block->data));
    *input_size = data_end;
  }
  *output_size = data_end;
}

// The size covers the whole block and is used for both directions, since the sense area has to
// come back; the header carries the data pointer.
void FillNativeDirect(const PassThroughRequest& request, void* data, NativeDirectBlock* block, DWORD* size) {
  SCSI_PASS_THROUGH_DIRECT& h = block->header;
  h.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
  CopyHeader(request, &h.PathId, &h.TargetId, &h.Lun, &h.CdbLength, &h.SenseInfoLength, &h.DataIn,
             &h.DataTransferLength, &h.TimeOutValue, h.Cdb);
  h.DataBuffer = data;
  h.SenseInfoOffset = offsetof(NativeDirectBlock, sense);
  *size = sizeof(NativeDirectBlock);
}

uint32_t Win32Drives::LogicalDriveMask() {
  return GetLogicalDrives();
}

DriveType Win32Drives::TypeOf(char letter) {
  // The cast holds only while DriveType's values equal the GetDriveType constants.
  return static_cast<DriveType>(GetDriveTypeA(Root(letter).c_str()));
}

bool Win32Drives::TotalBytes(char letter, uint64_t* bytes) {
  // The product below is widened at its first factor: 8 sectors of 512 bytes times 2,000,000
  // clusters is 8,192,000,000, which does not fit in 32 bits. On failure *bytes is left alone.
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, total_clusters = 0;
  if (!GetDiskFreeSpaceA(Root(letter).c_str(), &sectors_per_cluster, &bytes_per_sector, &free_clusters,
                         &total_clusters)) {
    return false;
  }
  *bytes = uint64_t{sectors_per_cluster} * bytes_per_sector * total_clusters;
  return true;
}

uint32_t Win32Drives::BytesPerSector(char letter) {
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, total_clusters = 0;
  if (!GetDiskFreeSpaceA(Root(letter).c_str(), &sectors_per_cluster, &bytes_per_sector, &free_clusters,
                         &total_clusters)) {
    return 0;
  }
  return bytes_per_sector;
}

bool Win32Drives::QueryStorageProperty(char letter, StorageProperty* property, uint32_t* error) {
  // No access rights asked: a standard user may open the volume so, and the query needs no more.
  std::string name = std::string("\\\\.\\") + letter + ":";
  HANDLE handle =
      CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailWithLastError(error);
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  alignas(8) uint8_t answer[1024] = {};
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, answer, sizeof answer,
                            &returned, nullptr);
  uint32_t last = ok ? 0 : GetLastError();
  CloseHandle(handle);
  if (!ok || returned < sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
    if (error) *error = ok ? ERROR_INVALID_DATA : last;
    return false;
  }
  const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(answer);
  // The strings are offsets into the answer, 0 when absent; each ends with a zero inside it.
  auto text_at = [&](DWORD offset) {
    std::string text;
    for (DWORD i = offset; offset != 0 && i < returned && answer[i] != 0; ++i)
      text += static_cast<char>(answer[i]);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  property->device_type = descriptor->DeviceType;
  property->removable_media = descriptor->RemovableMedia != 0;
  property->bus = static_cast<StorageBus>(descriptor->BusType);
  property->vendor = text_at(descriptor->VendorIdOffset);
  property->product = text_at(descriptor->ProductIdOffset);
  return true;
}

std::unique_ptr<RemovalWatch> Win32Drives::WatchRemoval(char letter, RemovalEvents events) {
  std::lock_guard lock(removal_mutex_);
  if (!removal_window_) removal_window_ = std::make_unique<Win32RemovalWindow>();
  return removal_window_->Watch(letter, std::move(events));
}

uint32_t Win32Drives::SetThreadErrorMode(uint32_t mode) {
  DWORD old = 0;
  ::SetThreadErrorMode(mode, &old);
  return old;
}

std::unique_ptr<DriveHandle> Win32Drives::OpenRawDrive(char letter, uint32_t* error) {
  // Without a trailing backslash, "\\.\C:" names the volume itself; with one it would name the
  // root folder.
  std::string name = std::string("\\\\.\\") + letter + ":";
  HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    FailWithLastError(error);
    return nullptr;
  }
  return std::make_unique<Win32DriveHandle>(handle);
}

std::unique_ptr<UnbufferedFile> Win32Drives::OpenUnbuffered(const std::string& path, UnbufferedOpen how,
                                                            uint32_t* error) {
  const DWORD disposition = how == UnbufferedOpen::kCreateAlways ? CREATE_ALWAYS
                            : how == UnbufferedOpen::kOpenAlways ? OPEN_ALWAYS
                                                                 : OPEN_EXISTING;
  // Not shared: a search indexer or a virus scanner that opens the file reads its sectors, and on the
  // cable's channel file a read of a status or packet sector is a command to the firmware. The
  // attributes keep the indexer away from it to begin with.
  const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                              attributes | FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    FailWithLastError(error);
    return nullptr;
  }
  return std::make_unique<Win32UnbufferedFile>(handle);
}

}  // namespace halvex::platform
