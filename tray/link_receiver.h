// What the receive thread does with each message of a link block. The main form implements it; tests
// record the calls. Actions are called on the receive thread unless marked as UI-thread steps, which the
// receive thread hands to the UI thread and waits for.
#pragma once

#include <cstdint>
#include <span>

#include "tray/link_messages.h"

namespace halvex::tray {

class LinkReceiver {
 public:
  virtual ~LinkReceiver() = default;
  // UI-thread step: the peer's sync block was seen while the link was down.
  virtual void LinkEstablished() = 0;

  virtual void ClipboardText(const ClipboardTextView& message) = 0;
  virtual void ApplyPeerState(const PeerState& state) = 0;
  virtual void ApplyEdgeEvent(const EdgeEvent& event) = 0;
  virtual void ApplyRemoteInput(const RemoteInput& input) = 0;
  virtual void PeerSuspending() = 0;
  virtual void TransferDone() = 0;
  // UI-thread step.
  virtual void CloseTransferWindow() = 0;

  // The screen stream: row, column, run and literal messages on the receive thread; the markers
  // (LastPixel, ScreenChunkHeader, FrameEnd) as UI-thread steps. `message` holds the whole message.
  virtual void ScreenRun(std::span<const uint8_t> message) { (void)message; }
  virtual void ScreenMarker(std::span<const uint8_t> message) { (void)message; }
  // FileStart, FileData, FileEnd, TransferCancelled.
  virtual void FileMessage(std::span<const uint8_t> message) { (void)message; }
};

}  // namespace halvex::tray
