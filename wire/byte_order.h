// Numbers in the cable's byte formats: big-endian inside command blocks, replies, the chip record,
// the information block and link messages; little-endian in the words of a transfer unit, the USB
// identifiers of the information block, the user-mode status sector, link-message text (UTF-16LE)
// and the framing of the virtual cable.
#pragma once

#include <cstdint>

namespace halvex::wire {

constexpr uint16_t LoadBe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

constexpr uint32_t LoadBe32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A 12-bit number of the screen stream and its sizes: the low nibble of the first byte holds bits
// 11..8 (the high nibble is the message code, or ignored).
constexpr uint16_t LoadBe12(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] & 0x0F) << 8 | p[1]);
}

constexpr void StoreBe16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value);
}

constexpr void StoreBe32(uint8_t* p, uint32_t value) {
  StoreBe16(p, static_cast<uint16_t>(value >> 16));
  StoreBe16(p + 2, static_cast<uint16_t>(value));
}

constexpr uint16_t LoadLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

constexpr void StoreLe16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

constexpr uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

constexpr void StoreLe32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace halvex::wire
