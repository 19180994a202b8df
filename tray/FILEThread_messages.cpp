#include "tray/FILEThread_messages.h"

#include <algorithm>

namespace halvex::tray {

FileStartMessage EncodeFileStart(uint32_t size, const std::u16string& name) {
  FileStartMessage m{};
  m[0] = code::kFileStart;
  m[1] = static_cast<uint8_t>(size >> 24);
  m[2] = static_cast<uint8_t>(size >> 16);
  m[3] = static_cast<uint8_t>(size >> 8);
  m[4] = static_cast<uint8_t>(size);
  m[5] = static_cast<uint8_t>(kFileNameFieldSize >> 8);
  m[6] = static_cast<uint8_t>(kFileNameFieldSize & 0xFF);
  size_t units = std::min(name.size(), kMaxFileNameUnits);
  for (size_t i = 0; i < units && name[i] != u'\0'; ++i) {
    m[kFileStartHeaderSize + 2 * i] = static_cast<uint8_t>(name[i]);
    m[kFileStartHeaderSize + 2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
  }
  return m;
}

FileStartView DecodeFileStart(std::span<const uint8_t> message) {
  FileStartView view;
  view.size = static_cast<uint32_t>(message[1]) << 24 | static_cast<uint32_t>(message[2]) << 16 |
              static_cast<uint32_t>(message[3]) << 8 | message[4];
  std::span<const uint8_t> field = message.subspan(kFileStartHeaderSize);
  size_t bytes = std::min(field.size(), kFileNameFieldSize);
  for (size_t i = 0; i + 1 < bytes && view.name.size() < kMaxFileNameUnits; i += 2) {
    char16_t unit = static_cast<char16_t>(field[i] | field[i + 1] << 8);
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
  packet[1] = static_cast<uint8_t>(length >> 8);
  packet[2] = static_cast<uint8_t>(length);
  size_t end = kFileDataHeaderSize + length;
  if (last) packet[end++] = code::kFileEnd;
  packet[end] = code::kEndOfBlock;
}

void WriteControlPacket(Packet packet, uint8_t message_code) {
  packet[0] = message_code;
  packet[1] = code::kEndOfBlock;
}

}  // namespace halvex::tray
