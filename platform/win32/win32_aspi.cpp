#include "platform/win32/win32_aspi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace halvex::platform {
namespace {

// SRB_ExecSCSICmd, 80 bytes: the one place its bytes are laid out (the 32-bit ASPI layout; the
// buffer pointer and the event handle are 32-bit fields).
[[maybe_unused]] constexpr size_t kExecSrbSize = 80;
[[maybe_unused]] constexpr uint8_t kSrbExecScsiCommand = 2;
constexpr uint8_t kSrbGetDeviceType = 1;
constexpr uint8_t kSrbGetDiskInfo = 6;
constexpr DWORD kDiskInfoWaitMs = 10000;  // a thousand looks 10 ms apart
[[maybe_unused]] constexpr uint8_t kSenseLength = 14;

#ifndef _WIN64
void Store32(uint8_t* p, uint32_t value) {
  std::memcpy(p, &value, 4);
}
#endif

// The vwin32 DOS IOCTL register block.
struct DiocRegisters {
  // The driver reads and writes this block by position, so the order and width of the fields must
  // stay.
  DWORD ebx, edx, ecx, eax, edi, esi, flags;
};
constexpr DWORD kVwin32DiocDosIoctl = 1;
constexpr DWORD kCarryFlag = 1;

}  // namespace

Win32Aspi::~Win32Aspi() {
  Unload();
}

// Repeated calls keep the first handle, so the single FreeLibrary in Unload balances it. After a
// failure, a later call tries again.
bool Win32Aspi::Load() {
  std::lock_guard lock(mutex_);
  if (!module_) module_ = LoadLibraryA("wnaspi32.dll");
  return module_ != nullptr;
}

bool Win32Aspi::Loaded() {
  std::lock_guard lock(mutex_);
  return module_ != nullptr;
}

bool Win32Aspi::HasEntryPoint(const char* name) {
  std::lock_guard lock(mutex_);
  return module_ && GetProcAddress(module_, name) != nullptr;
}

// Returns 0 both without the module and without the entry point. The call runs under the lock, so
// Unload cannot free the library during it.
uint32_t Win32Aspi::GetSupportInfo() {
  using SupportInfoFn = DWORD(__cdecl*)();
  std::lock_guard lock(mutex_);
  if (!module_) return 0;
  auto info = reinterpret_cast<SupportInfoFn>(
      reinterpret_cast<void*>(GetProcAddress(module_, "GetASPI32SupportInfo")));
  return info ? info() : 0;
}

void Win32Aspi::Unload() {
  std::lock_guard lock(mutex_);
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
}

// The pointer outlives the lock but is valid only while the module stays loaded.
Win32Aspi::SendCommandFn Win32Aspi::SendCommand() {
  std::lock_guard lock(mutex_);
  if (!module_) return nullptr;
  return reinterpret_cast<SendCommandFn>(
      reinterpret_cast<void*>(GetProcAddress(module_, "SendASPI32Command")));
}

AspiScsiResult Win32Aspi::ExecuteScsi(const AspiScsiRequest& request, uint32_t timeout_ms) {
  AspiScsiResult result;
  result.status = aspi_status::kNoDevice;
  SendCommandFn send = SendCommand();
#ifdef _WIN64
  (void)request;
  (void)timeout_ms;
  (void)send;
  return result;  // the 32-bit SRB cannot carry this process's pointers
#else
  if (!send) return result;
  // ASPI owns the block and the data copy until it completes the request, so both live on the heap
  // and are left to ASPI when the wait ends first.
  auto srb = std::make_unique<uint8_t[]>(kExecSrbSize);
  auto data = std::make_unique<uint8_t[]>(request.buffer.size() + 1);
  std::memset(srb.get(), 0, kExecSrbSize);
  std::memset(data.get(), 0, request.buffer.size() + 1);
  if (request.flags & aspi_flags::kDataOut)
    std::memcpy(data.get(), request.buffer.data(), request.buffer.size());
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  uint8_t* b = srb.get();
  b[0] = kSrbExecScsiCommand;
  b[2] = request.address.host_adapter;
  b[3] = static_cast<uint8_t>(request.flags | (event ? aspi_flags::kEventNotify : 0));
  b[8] = request.address.target;
  b[9] = request.address.lun;
  Store32(b + 12, static_cast<uint32_t>(request.buffer.size()));
  Store32(b + 16, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data.get())));
  b[20] = kSenseLength;
  b[21] = request.cdb_length;
  Store32(b + 24, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event)));
  std::memcpy(b + 48, request.cdb.data(), 16);
  volatile uint8_t* status = b + 1;
  send(b);
  if (event) {
    if (*status == aspi_status::kPending) WaitForSingleObject(event, timeout_ms);
  } else {
    // Measured on the tick count: a Sleep(1) lasts a whole timer tick (55 ms on Windows 9x).
    const DWORD start = GetTickCount();
    while (*status == aspi_status::kPending && GetTickCount() - start < timeout_ms) ::Sleep(1);
  }
  result.status = *status;
  if (result.status == aspi_status::kPending) {
    // Still ASPI's: it writes the block and the data and signals the event when it completes, so
    // none of them may go (a closed handle's number could name another object by then).
    srb.release();
    data.release();
    return result;
  }
  if (event) CloseHandle(event);
  result.target_status = b[23];
  std::memcpy(result.sense.data(), b + 64, result.sense.size());
  if (result.status == aspi_status::kCompleted && (request.flags & aspi_flags::kDataIn)) {
    std::memcpy(request.buffer.data(), data.get(), request.buffer.size());
  }
  return result;
#endif
}

// The block is on the stack and nothing waits, which works because ASPI finishes this query before
// send returns. Target and unit sit at bytes 8 and 9, as in ExecuteScsi; the device type comes
// back in byte 10.
AspiQueryResult Win32Aspi::GetDeviceType(const AspiAddress& address) {
  SendCommandFn send = SendCommand();
  if (!send) return {};
  uint8_t srb[16] = {kSrbGetDeviceType, 0, address.host_adapter, 0, 0, 0, 0, 0, address.target, address.lun};
  send(srb);
  return {srb[1], srb[10]};
}

AspiQueryResult Win32Aspi::GetDiskInt13Drive(const AspiAddress& address) {
  SendCommandFn send = SendCommand();
  if (!send) return {};
  auto srb = std::make_unique<uint8_t[]>(16);
  std::memset(srb.get(), 0, 16);
  srb[0] = kSrbGetDiskInfo;
  srb[2] = address.host_adapter;
  srb[8] = address.target;
  srb[9] = address.lun;
  send(srb.get());
  volatile uint8_t* status = &srb[1];
  const DWORD start = GetTickCount();
  while (*status == aspi_status::kPending && GetTickCount() - start < kDiskInfoWaitMs) ::Sleep(10);
  if (*status == aspi_status::kPending) {
    srb.release();  // still ASPI's
    return {aspi_status::kPending, 0xFF};
  }
  return {srb[1], srb[11]};
}

// The vwin32 device exists only on Windows 9x; elsewhere the open fails and the answer is empty.
std::optional<uint8_t> Win32Aspi::DriveMapUnit(char letter) {
  HANDLE vwin32 = CreateFileA("\\\\.\\vwin32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (vwin32 == INVALID_HANDLE_VALUE) return std::nullopt;
  // Clearing bit 0x20 turns a lower-case letter into upper case, so 'c' and 'C' both give drive 3.
  // The letter is not checked.
  const DWORD drive = static_cast<DWORD>((letter & ~0x20) - 'A' + 1);
  std::optional<uint8_t> unit;
  for (DWORD minor : {DWORD{0x486F}, DWORD{0x086F}}) {
    // The first byte states the block's size. Map and registers are made afresh for each code, so
    // a failed first try leaves nothing behind for the second.
    uint8_t map[16] = {16};
    DiocRegisters regs{};
    regs.ebx = drive;
    regs.edx = static_cast<DWORD>(reinterpret_cast<uintptr_t>(map));
    regs.ecx = minor;
    regs.eax = 0x440D;
    DWORD returned = 0;
    // Two checks are needed: DeviceIoControl tells whether the driver took the call, the carry
    // flag whether the DOS function itself failed.
    if (DeviceIoControl(vwin32, kVwin32DiocDosIoctl, &regs, sizeof regs, &regs, sizeof regs, &returned,
                        nullptr) &&
        !(regs.flags & kCarryFlag)) {
      unit = map[3];
      break;
    }
  }
  CloseHandle(vwin32);
  return unit;
}

}  // namespace halvex::platform
