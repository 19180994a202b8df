// Byte layouts of the file messages: FileStart (in the transmit area), and the own packets that carry a
// file's data, the end of a transfer and its cancel. Numbers are big-endian, names UTF-16LE.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "tray/link_block.h"

namespace halvex::tray {

inline constexpr size_t kFileStartSize = 519;
inline constexpr size_t kFileNameFieldSize = 512;
inline constexpr size_t kFileStartHeaderSize = 7;  // code, size (u32), name field length (u16)
// A name holds at most this many UTF-16 units, so that it and its terminator fit the name field.
inline constexpr size_t kMaxFileNameUnits = 255;
inline constexpr size_t kFileDataHeaderSize = 3;   // code, length (u16)
inline constexpr size_t kMaxFileDataSize = 65280;  // 0xFF00 bytes of a file per packet

using FileStartMessage = std::array<uint8_t, kFileStartSize>;

// `name` is cut at kMaxFileNameUnits; the sender refuses longer names before it gets here.
FileStartMessage EncodeFileStart(uint32_t size, const std::u16string& name);

struct FileStartView {
  uint32_t size = 0;
  // Up to its first zero unit within the first 512 bytes of the name field, at most 255 units.
  std::u16string name;
};
// `message` holds the whole message (its length from MessageLength).
FileStartView DecodeFileStart(std::span<const uint8_t> message);

// The data bytes of a whole FileData message.
std::span<const uint8_t> FileDataBytes(std::span<const uint8_t> message);

// An own packet: one library packet of kLinkBlockSize bytes.
using Packet = std::span<uint8_t, kLinkBlockSize>;
// Where the file's bytes go in a data packet.
inline std::span<uint8_t> FileDataArea(Packet packet) {
  return packet.subspan(kFileDataHeaderSize, kMaxFileDataSize);
}
// Completes a data packet whose FileDataArea holds `length` bytes: the header, then FileEnd when it is
// the file's last, then EndOfBlock.
void FinishFileDataPacket(Packet packet, uint16_t length, bool last);
// TransferCancelled or TransferDone, then EndOfBlock, at the packet's start.
void WriteControlPacket(Packet packet, uint8_t message_code);

}  // namespace halvex::tray
