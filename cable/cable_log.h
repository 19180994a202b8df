// What the cable records of every command, for tests and for the trace file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cable/firmware_blocks.h"
#include "platform/virtual/cable/cable_endpoint.h"

namespace halvex::cable {

enum class CommandPath : uint8_t { kScsi, kFileChannel };

struct CommandRecord {
  uint8_t unit = 0;
  std::array<uint8_t, 16> cdb{};
  uint8_t cdb_length = 0;
  platform::DataDirection direction = platform::DataDirection::kNone;
  uint32_t length = 0;  // bytes asked for (in) or sent (out)
  CommandPath path = CommandPath::kScsi;
  platform::CommandOutcome outcome = platform::CommandOutcome::kCompleted;
  uint8_t scsi_status = 0;
  Sense sense{};
  uint32_t transferred = 0;
};

// One trace line per command and per Open.bin operation, without a line end.
std::string FormatCommand(int end, const CommandRecord& record);
std::string FormatFileOperation(int end, const char* operation, uint8_t unit, uint32_t offset,
                                uint32_t length, platform::FileOutcome outcome);

}  // namespace halvex::cable
