// What the receive thread does with each message of a link block, split by owner: the dispatcher hands
// each code range to the feature that owns it (LinkRoutes). Actions are called on the receive thread
// unless marked as UI-thread steps, which the receive thread hands to the UI thread and waits for.
#pragma once

#include <cstdint>
#include <span>

#include "tray/link_messages.h"

namespace halvex::tray {

// Main: the link's own state.
class SessionReceiver {
 public:
  virtual ~SessionReceiver() = default;
  // UI-thread step: the peer's sync block was seen while the link was down.
  virtual void LinkEstablished() = 0;
  virtual void ApplyPeerState(const PeerState& state) = 0;
  // A hello sync block came while linked, after the peer had shown it was linked: its program started
  // again, too fast for the cable to show a link drop, and knows nothing of what the two had going.
  // (The hellos a peer sends until it links, which can arrive after this side has linked, call nothing.)
  virtual void PeerRestarted() = 0;
};

// Screen sharing: the screen stream.
class ScreenReceiver {
 public:
  virtual ~ScreenReceiver() = default;
  // Row, column, run, literal and last-pixel messages on the receive thread; `message` holds the whole
  // message.
  virtual void ScreenRun(std::span<const uint8_t> message) = 0;
  // Receive thread: ScreenChunkHeader, FrameEnd (a header that resizes the viewer's bitmap hands the
  // resize to the UI thread itself).
  virtual void ScreenMarker(std::span<const uint8_t> message) = 0;
  // Receive thread, after every message block.
  virtual void BlockDone() {}
};

// Keyboard/mouse sharing.
class KmReceiver {
 public:
  virtual ~KmReceiver() = default;
  virtual void ApplyEdgeEvent(const EdgeEvent& event) = 0;
  virtual void ApplyRemoteInput(const RemoteInput& input) = 0;
  virtual void PeerSuspending() = 0;
};

// Files and clipboard.
class FileReceiver {
 public:
  virtual ~FileReceiver() = default;
  virtual void ClipboardText(const ClipboardTextView& message) = 0;
  // FileStart, FileData, FileEnd, TransferCancelled; `message` holds the whole message.
  virtual void FileMessage(std::span<const uint8_t> message) = 0;
  virtual void TransferDone() = 0;
  // UI-thread step.
  virtual void CloseTransferWindow() = 0;
};

// Where the dispatcher sends each code range.
struct LinkRoutes {
  SessionReceiver& session;
  ScreenReceiver& screen;
  KmReceiver& km;
  FileReceiver& files;
};

// All four in one object (tests record the calls this way).
class LinkReceiver : public SessionReceiver, public ScreenReceiver, public KmReceiver, public FileReceiver {
 public:
  void ScreenRun(std::span<const uint8_t> message) override { (void)message; }
  void ScreenMarker(std::span<const uint8_t> message) override { (void)message; }
  void FileMessage(std::span<const uint8_t> message) override { (void)message; }
  LinkRoutes Routes() { return {*this, *this, *this, *this}; }
};

}  // namespace halvex::tray
