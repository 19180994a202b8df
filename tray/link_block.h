// Link blocks: the fixed 65520-byte packets two tray programs exchange, and the table of message codes
// with the number of bytes each message occupies. This is the one place that knows message lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace halvex::tray {

inline constexpr size_t kLinkBlockSize = 65520;
inline constexpr size_t kSyncLength = 61166;  // 0xEEEE bytes of one sync value
// A half of the transmit area, and the receive buffer, are larger than a block so that the byte after
// a full block is always readable (and zero).
inline constexpr size_t kTxHalfSize = 65536;
inline constexpr size_t kRxBlockSize = 131072;
// The last offset at which a sender may put EndOfBlock; messages of a block fit below it.
inline constexpr size_t kMaxTxFill = kLinkBlockSize - 1;
inline constexpr size_t kLinkMessageSize = 16;

namespace code {
inline constexpr uint8_t kClipboardText = 0x91;
inline constexpr uint8_t kLastPixel = 0xE0;
inline constexpr uint8_t kScreenChunkHeader = 0xED;
inline constexpr uint8_t kFrameEnd = 0xEE;
inline constexpr uint8_t kFileStart = 0xF2;
inline constexpr uint8_t kFileData = 0xF3;
inline constexpr uint8_t kFileEnd = 0xF4;
inline constexpr uint8_t kTransferDone = 0xF5;
inline constexpr uint8_t kCloseTransferWindow = 0xF6;
inline constexpr uint8_t kTransferCancelled = 0xF7;
inline constexpr uint8_t kPeerSuspending = 0xFB;
inline constexpr uint8_t kEdgeEvent = 0xFC;
inline constexpr uint8_t kRemoteInput = 0xFD;
inline constexpr uint8_t kEndOfBlock = 0xFE;
inline constexpr uint8_t kPeerState = 0xFF;
}  // namespace code

inline constexpr uint8_t kSyncUp = 0x75;
inline constexpr uint8_t kSyncHello = 0x13;

// Whether `c` starts a message (EndOfBlock included).
bool IsMessageCode(uint8_t c);

// Bytes occupied by the message whose code is at `pos`, read from the message itself for the variable
// ones. Empty for EndOfBlock and codes outside the table, and when the length field itself lies beyond
// `block`.
std::optional<size_t> MessageLength(std::span<const uint8_t> block, size_t pos);

// A sync block: its first 61166 bytes all hold byte 0's value.
bool IsSyncBlock(std::span<const uint8_t> block);

// Writes a sync block of `value` into `buffer` (at least 61166 bytes).
void FillSyncBlock(std::span<uint8_t> buffer, uint8_t value);

}  // namespace halvex::tray
