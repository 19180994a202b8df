// The command descriptor blocks of the cable's command set: the one place where their bytes are laid
// out. Vendor blocks are 16 bytes with the marker "KL" in bytes 14 and 15; numbers are big-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace halvex::devlib {

// Direction of a command's data, numbered as the device object's callers number it.
enum class Direction : uint8_t {
  kIn = 0,   // receive up to `length` bytes from the device
  kOut = 1,  // send `length` bytes to the device
};

struct Cdb {
  std::array<uint8_t, 16> bytes{};
  uint8_t length = 16;  // bytes the device is given
};

namespace cdb {
// A 16-byte vendor block with operation, sub-code and the marker; every other byte zero.
Cdb Vendor(uint8_t operation, uint8_t sub_code);

Cdb TestUnitReady();                               // standard, 6 bytes, no marker
Cdb Inquiry(uint8_t allocation_length);            // standard, no marker
Cdb ReadCapacity();                                // 0x25
Cdb ReadStatusBlock();                             // F0 00 (also the chip record)
Cdb ReadStatusByte(uint32_t generation);           // gen 0: D8 00 01; else F0 00
Cdb ReadLunInfo(uint32_t generation);              // gen 0: F0 03; else F0 00
Cdb PollStatus(uint8_t sub_code, uint16_t value);  // D8 00 sub value
Cdb SetParameter(uint8_t code, uint16_t value);    // D8 01 code value
Cdb AbortTransfer(uint32_t generation);            // gen 0: D8 00 0B; else D8 01 0B
Cdb ReadPacket();                                  // D9 28 64
Cdb WritePacket();                                 // D9 2A FF
Cdb ReadInfoSector(uint8_t half);                  // E0 11 half
Cdb ReadSectors(uint32_t block, uint16_t count);   // E1 03 block(2..5) count(7..8)
Cdb WriteIsoSectors(uint16_t count);               // F0 10 count(7..8)
}  // namespace cdb

}  // namespace halvex::devlib
