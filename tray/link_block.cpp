#include "tray/link_block.h"

#include "wire/byte_order.h"

#include <algorithm>

namespace halvex::tray {
namespace {

uint16_t BigEndian16(std::span<const uint8_t> block, size_t pos) {
  return wire::LoadBe16(&block[pos]);
}

}  // namespace

bool IsMessageCode(uint8_t c) {
  switch (c >> 4) {
    case 0xA:
    case 0xB:
    case 0xC:
    case 0xD:
      return true;
    default:
      break;
  }
  switch (c) {
    case code::kClipboardText:
    case code::kLastPixel:
    case code::kScreenChunkHeader:
    case code::kFrameEnd:
    case code::kFileStart:
    case code::kFileData:
    case code::kFileEnd:
    case code::kTransferDone:
    case code::kCloseTransferWindow:
    case code::kTransferCancelled:
    case code::kPeerSuspending:
    case code::kEdgeEvent:
    case code::kRemoteInput:
    case code::kEndOfBlock:
    case code::kPeerState:
      return true;
    default:
      return false;
  }
}

std::optional<size_t> MessageLength(std::span<const uint8_t> block, size_t pos) {
  if (pos >= block.size()) return std::nullopt;
  // Variable lengths come from fields after the code; those fields must themselves be inside the block.
  auto has = [&](size_t bytes) { return pos + bytes <= block.size(); };
  uint8_t c = block[pos];
  switch (c >> 4) {
    case 0xA:  // RowSelect
    case 0xB:  // ColumnSelect
      return 2;
    case 0xC:  // RunFill
      return 3;
    case 0xD:  // LiteralRun
      if (!has(2)) return std::nullopt;
      return 2 + size_t{wire::LoadBe12(&block[pos])};
    default:
      break;
  }
  switch (c) {
    case code::kClipboardText:
      if (!has(3)) return std::nullopt;
      return 4 + size_t{BigEndian16(block, pos + 1)};
    case code::kLastPixel:
      return 2;
    case code::kScreenChunkHeader:
      return 5;
    case code::kFrameEnd:
    case code::kFileEnd:
    case code::kTransferDone:
    case code::kTransferCancelled:
      return 1;
    case code::kFileStart:
      if (!has(7)) return std::nullopt;
      return 7 + size_t{BigEndian16(block, pos + 5)};
    case code::kFileData:
      if (!has(3)) return std::nullopt;
      return 3 + size_t{BigEndian16(block, pos + 1)};
    case code::kCloseTransferWindow:
    case code::kPeerSuspending:
    case code::kEdgeEvent:
    case code::kRemoteInput:
    case code::kPeerState:
      return kLinkMessageSize;
    default:
      return std::nullopt;
  }
}

bool IsSyncBlock(std::span<const uint8_t> block) {
  // Checked first because the comparison reads kSyncLength bytes; bytes after those are ignored.
  if (block.size() < kSyncLength) return false;
  uint8_t v = block[0];
  return std::all_of(block.begin(), block.begin() + kSyncLength, [v](uint8_t b) { return b == v; });
}

void FillSyncBlock(std::span<uint8_t> buffer, uint8_t value) {
  // A shorter buffer is filled only to its end, and in a longer one the bytes past kSyncLength
  // keep their values.
  std::fill(buffer.begin(), buffer.begin() + std::min(buffer.size(), kSyncLength), value);
}

}  // namespace halvex::tray
