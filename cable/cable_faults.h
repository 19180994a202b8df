// Fault knobs of the simulated cable: answers a test can force on the next commands of one end.
#pragma once

#include <cstdint>

#include "cable/firmware_blocks.h"

namespace halvex::cable {

// Which commands a fault applies to.
enum class CommandClass : uint8_t {
  kAny,
  kStatusPoll,   // PollStatus sub-code 3
  kWritePacket,  // D9 2A
  kReadPacket,   // D9 28
  kSwitch,       // switch commands, reports and the query (F0 13 / F0 14)
};

enum class FaultKind : uint8_t {
  kSense,       // check condition with `sense`; the command has no other effect
  kTimeout,     // the command times out; no effect
  kDeviceGone,  // this one command finds no device
  kShortRead,   // a data-in command moves only `short_length` bytes; a unit read stays stored
  kDelay,       // the command is held `delay_ms` (cable time) before it runs, or until released
};

struct Fault {
  FaultKind kind = FaultKind::kSense;
  Sense sense{};
  uint32_t short_length = 65024;
  uint32_t delay_ms = 0;
};

}  // namespace halvex::cable
