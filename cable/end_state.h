// The inner state of one cable end (internal to the model).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cable/cable_config.h"
#include "cable/cable_faults.h"
#include "cable/cable_log.h"
#include "cable/user_mode_channel.h"
#include "wire/poll_reply.h"

namespace halvex::cable {

inline constexpr size_t kObservationLimit = 100000;

struct StoredUnit {
  std::vector<uint8_t> bytes;  // 65536 bytes as written
  uint64_t ready_at_ms = 0;    // the reading end sees it from then on (delay knob)
};

struct InjectedFault {
  CommandClass what = CommandClass::kAny;
  Fault fault;
  int remaining = 1;
};

struct IsoRequest {
  uint32_t start = 0;
  uint16_t count = 0;
  bool asked = false;  // the host has been told (kSendIsoSectors)
  uint32_t received = 0;
};

struct EndState {
  EndConfig config;
  bool plugged = true;

  // Set by the host; back to the cable's defaults on replug.
  uint32_t ap_timeout_ms = 10000;
  uint16_t packet_size = 64;
  std::map<uint8_t, uint16_t> parameters;  // last SetParameter value per code

  // Link state: when this end's host last polled.
  std::optional<uint64_t> last_poll_ms;
  bool last_reply_was_units = false;

  // Units written by the other end, waiting for this end to read, oldest first.
  std::deque<StoredUnit> inbox;
  // The unit handed out by the last read, until the next command; an abort puts it back.
  std::optional<StoredUnit> delivered;
  uint32_t unit_delay_ms = 0;  // units this end writes reach the other end after this
  int corrupt_reads = 0;
  int duplicate_reads = 0;
  std::deque<InjectedFault> faults;
  size_t held_commands = 0;  // commands held by a delay fault right now
  std::deque<wire::PollReplyKind> forced_poll_replies;

  std::deque<IsoRequest> iso_requests;
  std::vector<uint8_t> iso_data;  // disc-image bytes the host sent, in order

  std::array<UserModeChannel, 2> channels;  // Open.bin per unit

  // Observation, bounded so a long-running cable does not grow without end.
  std::deque<CommandRecord> log;  // the latest kObservationLimit commands
  std::vector<uint8_t> switch_commands;
  uint32_t queries = 0;

  // Cost model: time owed but not yet slept, in microseconds.
  uint64_t owed_us = 0;
  // When the command being served began to arrive (Cable::CommandArriving), until it takes it.
  std::optional<std::chrono::steady_clock::time_point> arrived;
};

}  // namespace halvex::cable
