// The reply to the cable's status poll (PollStatus sub-code 3): 8 bytes, byte 0 saying what the
// cable wants of the host next. The library's worker reads it; the cable model and its fault knobs
// answer with it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace halvex::wire {

enum class PollReplyKind : uint8_t {
  // The other side's host is not polling: the link is down. The firmware says so three ways.
  kIdle = 0,
  kIdle1 = 1,
  kIdle8 = 8,
  // Not one the host acts on (as 2, 3 and 12..255): it polls again after a short pause. The cable
  // model answers it when its store has no room for a unit.
  kNothingNow = 4,
  kUnitsWaiting = 5,  // the count at kPollUnitCountAt; 0 stands for 1
  kWriteOne = 6,
  kWriteOffer = 7,  // write the units the poll offered
  kResend = 9,      // the last unit written is to be sent again
  kLastUnitTaken = 10,
  kSendIsoSectors = 11,  // the disc-image sectors from kPollIsoStartAt, kPollIsoCountAt of them
};

inline constexpr size_t kPollUnitCountAt = 1;  // big-endian 16 bits
inline constexpr size_t kPollIsoStartAt = 1;   // big-endian 32 bits
inline constexpr size_t kPollIsoCountAt = 5;   // big-endian 16 bits

}  // namespace halvex::wire
