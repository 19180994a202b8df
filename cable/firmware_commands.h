// The firmware's answer to one command of one end (internal to the model; the cable's lock is held).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "cable/cable_config.h"
#include "cable/cable_faults.h"
#include "cable/end_state.h"
#include "platform/virtual/cable/cable_endpoint.h"

namespace halvex::cable {

// Something a command makes the cable do to a PC: a keyboard or mouse report, or a switch.
struct InputEvent {
  enum Kind : uint8_t { kKeyboard, kMouse, kSwitched };
  int to_end = 0;
  Kind kind = kKeyboard;
  std::array<uint8_t, 4> bytes{};
};

struct CommandContext {
  EndState& self;
  EndState& peer;
  int peer_index = 1;
  bool peer_present = false;
  const CableConfig& cable;
  uint64_t now_ms = 0;
  uint8_t unit = 0;
  const std::array<uint8_t, 16>& cdb;
  platform::DataDirection direction = platform::DataDirection::kNone;
  std::span<const uint8_t> out;
  uint32_t transfer_length = 0;
  std::vector<InputEvent>* events = nullptr;
};

CommandClass ClassOf(const std::array<uint8_t, 16>& cdb);
// The full answer; data-in replies may be longer than asked (the caller cuts them).
platform::CommandReply RunFirmwareCommand(CommandContext& c);
platform::CommandReply CheckCondition(Sense sense);
// Units at the head of `inbox` whose delay has passed.
size_t ReadyUnits(const std::deque<StoredUnit>& inbox, uint64_t now_ms);

}  // namespace halvex::cable
