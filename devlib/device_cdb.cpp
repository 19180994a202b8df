/*
 * Builds command blocks as plain values; nothing is sent from here. Vendor commands start from a
 * common block and fill in their parameters, while the standard ones start from a zeroed block.
 * Where device generations differ, the caller passes the generation and the choice of bytes is
 * made here.
 */
#include "devlib/device_cdb.h"

#include "wire/byte_order.h"
#include "wire/vendor_command.h"

namespace halvex::devlib::cdb {
namespace {

// Takes two bytes, high byte first: 127 at position 3 stores 00 in byte 3 and 7F in byte 4.
void PutWord(Cdb& block, size_t at, uint16_t value) {
  wire::StoreBe16(&block.bytes[at], value);
}

}  // namespace

Cdb Vendor(uint8_t operation, uint8_t sub_code) {
  Cdb block;
  block.bytes = wire::MakeVendorCommandBlock(operation, sub_code);
  return block;
}

Cdb TestUnitReady() {
  Cdb block;
  // Operation code 0 comes from the zeroed array; only the length differs from the default 16.
  block.length = 6;
  return block;
}

Cdb Inquiry(uint8_t allocation_length) {
  Cdb block;
  block.bytes[0] = 0x12;
  // A standard device returns no more than the allocation length.
  block.bytes[4] = allocation_length;
  return block;
}

Cdb ReadCapacity() {
  return Vendor(0x25, 0x00);
}

Cdb ReadStatusBlock() {
  return Vendor(0xF0, 0x00);
}

Cdb ReadStatusByte(uint32_t generation) {
  if (generation != 0) return Vendor(0xF0, 0x00);
  Cdb block = Vendor(0xD8, 0x00);
  block.bytes[2] = 0x01;
  return block;
}

Cdb ReadLunInfo(uint32_t generation) {
  return generation == 0 ? Vendor(0xF0, 0x03) : Vendor(0xF0, 0x00);
}

Cdb PollStatus(uint8_t sub_code, uint16_t value) {
  Cdb block = Vendor(0xD8, 0x00);
  block.bytes[2] = sub_code;
  PutWord(block, 3, value);
  return block;
}

Cdb SetParameter(uint8_t code, uint16_t value) {
  Cdb block = Vendor(0xD8, 0x01);
  block.bytes[2] = code;
  PutWord(block, 3, value);
  return block;
}

Cdb AbortTransfer(uint32_t generation) {
  Cdb block = Vendor(0xD8, generation == 0 ? 0x00 : 0x01);
  block.bytes[2] = 0x0B;
  return block;
}

Cdb ReadPacket() {
  Cdb block = Vendor(0xD9, 0x28);
  block.bytes[2] = 0x64;
  return block;
}

Cdb WritePacket() {
  Cdb block = Vendor(0xD9, 0x2A);
  block.bytes[2] = 0xFF;
  return block;
}

Cdb ReadInfoSector(uint8_t half) {
  Cdb block = Vendor(0xE0, 0x11);
  block.bytes[2] = half;
  return block;
}

Cdb ReadSectors(uint32_t block_address, uint16_t count) {
  Cdb block = Vendor(0xE1, 0x03);
  // The address is split into two words, high word first: block 0x00012345 becomes 00 01 23 45 in
  // bytes 2 to 5. Byte 6 stays zero and the count follows it.
  PutWord(block, 2, static_cast<uint16_t>(block_address >> 16));
  PutWord(block, 4, static_cast<uint16_t>(block_address));
  PutWord(block, 7, count);
  return block;
}

Cdb WriteIsoSectors(uint16_t count) {
  Cdb block = Vendor(0xF0, 0x10);
  PutWord(block, 7, count);
  return block;
}

}  // namespace halvex::devlib::cdb
