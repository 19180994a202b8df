/*
 * Turns a command record or an Open.bin operation into one line of trace text, with the end shown
 * as a or b. It works only from its arguments and needs no lock.
 */
#include "cable/cable_log.h"

#include <cstdio>

namespace halvex::cable {
namespace {

char EndName(int end) {
  return end == 0 ? 'a' : 'b';
}

const char* DirectionName(platform::DataDirection d) {
  switch (d) {
    case platform::DataDirection::kIn:
      return "in";
    case platform::DataDirection::kOut:
      return "out";
    default:
      return "none";
  }
}

// "done" means the device answered, even with a check condition; the status and sense fields of
// the line tell success from refusal.
const char* OutcomeName(platform::CommandOutcome o) {
  switch (o) {
    case platform::CommandOutcome::kTimedOut:
      return "timeout";
    case platform::CommandOutcome::kDeviceGone:
      return "gone";
    default:
      return "done";
  }
}

}  // namespace

std::string FormatCommand(int end, const CommandRecord& r) {
  std::string cdb;
  char hex[4];
  // Stops at the command's own length and at the array's 16 bytes, so a 6-byte command prints 12
  // hex digits without the zero padding.
  for (uint8_t i = 0; i < r.cdb_length && i < r.cdb.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%02x", r.cdb[i]);
    cdb += hex;
  }
  char line[200];
  std::snprintf(line, sizeof line,
                "%c unit=%u %s cdb=%s dir=%s len=%u %s status=%u sense=%x/%02x/%02x moved=%u", EndName(end),
                r.unit, r.path == CommandPath::kScsi ? "scsi" : "file", cdb.c_str(),
                DirectionName(r.direction), r.length, OutcomeName(r.outcome), r.scsi_status, r.sense.key,
                r.sense.asc, r.sense.ascq, r.transferred);
  return line;
}

std::string FormatFileOperation(int end, const char* operation, uint8_t unit, uint32_t offset,
                                uint32_t length, platform::FileOutcome outcome) {
  char line[160];
  // The outcome is printed as its enum number, so reordering FileOutcome changes what the trace
  // shows.
  std::snprintf(line, sizeof line, "%c unit=%u file-%s offset=%u len=%u outcome=%u", EndName(end), unit,
                operation, offset, length, static_cast<unsigned>(outcome));
  return line;
}

}  // namespace halvex::cable
