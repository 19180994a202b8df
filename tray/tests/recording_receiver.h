// A LinkReceiver that writes each call as a line of text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tray/link_receiver.h"

namespace halvex::tray::testing {

// All calls land in one vector, so a test can compare their order across different kinds as well
// as their contents. No lock guards that vector: read it only when no other thread is delivering
// calls.
class RecordingReceiver : public LinkReceiver {
 public:
  void LinkEstablished() override { calls.push_back("LinkEstablished"); }
  void ClipboardText(const ClipboardTextView& m) override {
    std::string text;
    // Keeps the low byte of each UTF-16 unit, which is exact for ASCII only in the sense of
    // readable text; U+20AC, for example, would be logged as the single byte 0xAC.
    for (char16_t u : Utf16FromBytes(m.text)) text.push_back(static_cast<char>(u));
    calls.push_back("Clipboard " + std::to_string(m.kind) + " " + text);
  }
  void ApplyPeerState(const PeerState& s) override {
    calls.push_back("PeerState " + N(s.screen_command) + " " + N(s.km_mode) + " " + N(s.link_control) + " " +
                    N(s.tray_icon));
  }
  void ApplyEdgeEvent(const EdgeEvent& e) override {
    calls.push_back("Edge " + N(e.kind) + " " + N(e.left_edge) + " " + N(e.vertical) + " " + N(e.lock_keys));
  }
  void ApplyRemoteInput(const RemoteInput& r) override {
    calls.push_back("Remote " + N(r.kind) + " " + N(r.flags) + " " + N(r.x) + " " + N(r.y) + " " +
                    N(r.lock_keys));
  }
  void PeerSuspending() override { calls.push_back("PeerSuspending"); }
  void TransferDone() override { calls.push_back("TransferDone"); }
  void CloseTransferWindow() override { calls.push_back("CloseTransferWindow"); }
  void PeerRestarted() override { calls.push_back("PeerRestarted"); }
  // Only the first byte of the message is logged, here and in the two methods below, so the span
  // must not be empty.
  void ScreenRun(std::span<const uint8_t> m) override { calls.push_back("ScreenRun " + Hex(m[0])); }
  void ScreenMarker(std::span<const uint8_t> m) override { calls.push_back("ScreenMarker " + Hex(m[0])); }
  void FileMessage(std::span<const uint8_t> m) override { calls.push_back("File " + Hex(m[0])); }

  std::vector<std::string> calls;

 private:
  static std::string N(unsigned v) { return std::to_string(v); }
  static std::string Hex(uint8_t v) {
    // Two hex digits and the terminator take three of the four bytes; 0x0a becomes "0a", with its
    // leading zero kept.
    char text[4];
    std::snprintf(text, sizeof text, "%02x", v);
    return text;
  }
};

}  // namespace halvex::tray::testing
