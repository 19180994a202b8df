#include "tray/FILEThread_messages.h"

#include "wire/byte_order.h"

#include <algorithm>

namespace halvex::tray {

FileStartMessage EncodeFileStart(uint32_t size, const std::u16string& name) {
  FileStartMessage m{};
  m[0] = code::kFileStart;
  wire::StoreBe32(&m[1], size);
  wire::StoreBe16(&m[5], static_cast<uint16_t>(kFileNameFieldSize));
  size_t units = std::min(name.size(), kMaxFileNameUnits);
  for (size_t i = 0; i < units && name[i] != u'\0'; ++i) {
    wire::StoreLe16(&m[kFileStartHeaderSize + 2 * i], name[i]);
  }
  return m;
}

FileStartView DecodeFileStart(std::span<const uint8_t> message) {
  FileStartView view;
  view.size = wire::LoadBe32(&message[1]);
  std::span<const uint8_t> field = message.subspan(kFileStartHeaderSize);
  size_t bytes = std::min(field.size(), kFileNameFieldSize);
  for (size_t i = 0; i + 1 < bytes && view.name.size() < kMaxFileNameUnits; i += 2) {
    char16_t unit = wire::LoadLe16(&field[i]);
    if (unit == u'\0') break;
    view.name += unit;
  }
  return view;
}

std::span<const uint8_t> FileDataBytes(std::span<const uint8_t> message) {
  return message.subspan(kFileDataHeaderSize);
}

void FinishFileDataPacket(Packet packet, uint16_t length, bool last) {
  packet[0] = code::kFileData;
  wire::StoreBe16(&packet[1], length);
  // With 100 data bytes, FileEnd goes to offset 103 and EndOfBlock to 104; without FileEnd,
  // EndOfBlock takes 103.
  size_t end = kFileDataHeaderSize + length;
  if (last) packet[end++] = code::kFileEnd;
  packet[end] = code::kEndOfBlock;
}

void WriteControlPacket(Packet packet, uint8_t message_code) {
  packet[0] = message_code;
  packet[1] = code::kEndOfBlock;
}

}  // namespace halvex::tray
