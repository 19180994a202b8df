// Byte layouts of the link messages the tray program builds and reads itself: the 16-byte control
// messages and ClipboardText. Numbers are big-endian, text is UTF-16LE.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tray/link_block.h"

namespace halvex::tray {

using LinkMessage = std::array<uint8_t, kLinkMessageSize>;

// PeerState (0xFF): what the peer should do with its screen thread, sharing, link and tray icon.
struct PeerState {
  uint8_t screen_command = 0;  // 0 leave alone; else the receiver's ScrCommand (12 start, 15 stop)
  uint8_t km_mode = 0;         // 0 leave alone; 1 sharing off; 2 on and park; 3 on without parking
  uint8_t link_control = 0;    // 0 none; 1 drop the link state; 2 close the program
  uint8_t tray_icon = 0;       // 0 leave alone; else the index to show
};

namespace km_mode {
inline constexpr uint8_t kOff = 1;
inline constexpr uint8_t kOnParked = 2;
inline constexpr uint8_t kOnUnparked = 3;
}  // namespace km_mode

namespace link_control {
inline constexpr uint8_t kDropLink = 1;
inline constexpr uint8_t kCloseProgram = 2;
}  // namespace link_control

// EdgeEvent (0xFC).
struct EdgeEvent {
  uint8_t kind = 0;  // 5 the cursor crosses to the receiver, 8 acknowledgement
  uint8_t left_edge = 0;
  uint8_t vertical = 0;  // 0..255 of the sender's screen height
  uint8_t lock_keys = 0;
};

namespace edge_kind {
inline constexpr uint8_t kCrossing = 5;
inline constexpr uint8_t kAcknowledge = 8;
}  // namespace edge_kind

// RemoteInput (0xFD), from a PIP viewer controlling this PC.
struct RemoteInput {
  uint8_t kind = 0;
  uint8_t flags = 0;  // system mouse-event flags
  uint16_t x = 0;
  uint16_t y = 0;
  uint8_t lock_keys = 0;
};

namespace remote_kind {
inline constexpr uint8_t kWheel = 3;
inline constexpr uint8_t kMove = 4;
inline constexpr uint8_t kEnter = 6;
inline constexpr uint8_t kLeave = 7;
inline constexpr uint8_t kDoubleClick = 9;
inline constexpr uint8_t kButtons = 10;
}  // namespace remote_kind

// Lock-key bits of EdgeEvent and RemoteInput.
namespace lock_bit {
inline constexpr uint8_t kScroll = 1;
inline constexpr uint8_t kCaps = 2;
inline constexpr uint8_t kNum = 4;
inline constexpr uint8_t kEdgeSender = 8;  // set by an EdgeEvent sender, ignored on receipt
}  // namespace lock_bit

LinkMessage EncodePeerState(const PeerState& state);
PeerState DecodePeerState(std::span<const uint8_t, kLinkMessageSize> message);

LinkMessage EncodeEdgeEvent(const EdgeEvent& event);
EdgeEvent DecodeEdgeEvent(std::span<const uint8_t, kLinkMessageSize> message);

LinkMessage EncodeRemoteInput(const RemoteInput& input);
RemoteInput DecodeRemoteInput(std::span<const uint8_t, kLinkMessageSize> message);

// PeerSuspending (0xFB): sent with the same bytes as the goodbye PeerState; the receiver ignores them.
LinkMessage EncodePeerSuspending();
LinkMessage EncodeCloseTransferWindow();

// The fixed messages the main form sends.
namespace messages {
LinkMessage Goodbye();           // FF 0F 00 01 00 01 00: at close
LinkMessage SuspendQuery();      // FF 0F 00 01 00 01 01: the system asks to suspend
LinkMessage OpenPip();           // FF 0C 00 01 00 00 02
LinkMessage StartKmSwitch();     // FF 0F 00 02 00 00 04
LinkMessage RemoteFormLinked();  // FF 0F 00 03 00 00 04
LinkMessage EdgeAcknowledge();   // FC 08
}  // namespace messages

inline constexpr uint8_t kClipboardKindText = 1;
inline constexpr size_t kClipboardHeaderSize = 4;

// ClipboardText (0x91): code, N (u16), kind, N bytes of UTF-16LE text.
std::vector<uint8_t> EncodeClipboardText(std::span<const uint8_t> utf16le, uint8_t kind = kClipboardKindText);

struct ClipboardTextView {
  uint8_t kind = 0;
  std::span<const uint8_t> text;  // UTF-16LE bytes
};
// `message` must hold the whole message (its length from MessageLength).
ClipboardTextView DecodeClipboardText(std::span<const uint8_t> message);

// UTF-16LE bytes of a text up to its first zero code unit.
std::u16string Utf16FromBytes(std::span<const uint8_t> utf16le);
std::vector<uint8_t> BytesFromUtf16(const std::u16string& text);

}  // namespace halvex::tray
