#include "tray/link_messages.h"

#include "wire/byte_order.h"

namespace halvex::tray {

LinkMessage EncodePeerState(const PeerState& state) {
  // All bytes start at zero, so those not set below (2, 4 and 7 onwards) go out as zero.
  LinkMessage m{};
  m[0] = code::kPeerState;
  m[1] = state.screen_command;
  m[3] = state.km_mode;
  m[5] = state.link_control;
  m[6] = state.tray_icon;
  return m;
}

PeerState DecodePeerState(std::span<const uint8_t, kLinkMessageSize> m) {
  // The values fill the fields by position; as all are bytes, reordering the struct would swap
  // them without a compile error.
  return PeerState{m[1], m[3], m[5], m[6]};
}

LinkMessage EncodeEdgeEvent(const EdgeEvent& event) {
  LinkMessage m{};
  m[0] = code::kEdgeEvent;
  m[1] = event.kind;
  m[4] = event.left_edge;
  m[6] = event.vertical;
  m[7] = event.lock_keys;
  return m;
}

EdgeEvent DecodeEdgeEvent(std::span<const uint8_t, kLinkMessageSize> m) {
  return EdgeEvent{m[1], m[4], m[6], m[7]};
}

LinkMessage EncodeRemoteInput(const RemoteInput& input) {
  LinkMessage m{};
  m[0] = code::kRemoteInput;
  m[1] = input.kind;
  m[2] = input.flags;
  wire::StoreBe16(&m[3], input.x);
  wire::StoreBe16(&m[5], input.y);
  m[7] = input.lock_keys;
  return m;
}

RemoteInput DecodeRemoteInput(std::span<const uint8_t, kLinkMessageSize> m) {
  return RemoteInput{m[1], m[2], wire::LoadBe16(&m[3]), wire::LoadBe16(&m[5]), m[7]};
}

LinkMessage EncodePeerSuspending() {
  LinkMessage m = messages::SuspendQuery();
  // Only the code changes, so the message reads FB 0F 00 01 00 01 01.
  m[0] = code::kPeerSuspending;
  return m;
}

LinkMessage EncodeCloseTransferWindow() {
  LinkMessage m{};
  m[0] = code::kCloseTransferWindow;
  return m;
}

namespace messages {
LinkMessage Goodbye() {
  return EncodePeerState({15, km_mode::kOff, link_control::kDropLink, 0});
}
LinkMessage SuspendQuery() {
  return EncodePeerState({15, km_mode::kOff, link_control::kDropLink, 1});
}
LinkMessage OpenPip() {
  return EncodePeerState({12, km_mode::kOff, 0, 2});
}
LinkMessage StartKmSwitch() {
  return EncodePeerState({15, km_mode::kOnParked, 0, 4});
}
LinkMessage RemoteFormLinked() {
  return EncodePeerState({15, km_mode::kOnUnparked, 0, 4});
}
LinkMessage EdgeAcknowledge() {
  return EncodeEdgeEvent({edge_kind::kAcknowledge, 0, 0, 0});
}
}  // namespace messages

std::vector<uint8_t> EncodeClipboardText(std::span<const uint8_t> utf16le, uint8_t kind) {
  // The length field has 16 bits: 70000 bytes of text are cut to 65535.
  size_t n = utf16le.size() > 0xFFFF ? 0xFFFF : utf16le.size();
  std::vector<uint8_t> m(kClipboardHeaderSize + n);
  m[0] = code::kClipboardText;
  wire::StoreBe16(&m[1], static_cast<uint16_t>(n));
  m[3] = kind;
  std::copy(utf16le.begin(), utf16le.begin() + n, m.begin() + kClipboardHeaderSize);
  return m;
}

ClipboardTextView DecodeClipboardText(std::span<const uint8_t> message) {
  size_t n = wire::LoadBe16(&message[1]);
  // The text is a view into `message` and must not outlive its bytes.
  return ClipboardTextView{message[3], message.subspan(kClipboardHeaderSize, n)};
}

std::u16string Utf16FromBytes(std::span<const uint8_t> bytes) {
  std::u16string text;
  // As in a zeroed buffer of N + 2 bytes: an odd last byte is the low half of a final code unit.
  for (size_t i = 0; i < bytes.size(); i += 2) {
    char16_t unit = static_cast<char16_t>(i + 1 < bytes.size() ? wire::LoadLe16(&bytes[i]) : bytes[i]);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

std::vector<uint8_t> BytesFromUtf16(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes.resize(bytes.size() + 2);
    wire::StoreLe16(&bytes[bytes.size() - 2], unit);
  }
  return bytes;
}

}  // namespace halvex::tray
