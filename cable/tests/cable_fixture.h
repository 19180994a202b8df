// A cable on a hand-driven clock, and the vendor commands a host sends, built the way the host does.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "cable/cable.h"
#include "platform/virtual/pc/virtual_clocks.h"

namespace halvex::cable::testing {

using Bytes = std::vector<uint8_t>;
using platform::CommandReply;
using platform::DataDirection;

// Time moves only when a test advances it, or by what the cable sleeps.
struct ManualClock : platform::SteppingClock {
  ManualClock() : SteppingClock(1'000'000) {}
};

inline Bytes Vendor(std::initializer_list<uint8_t> head) {
  Bytes cdb(16, 0);
  std::copy(head.begin(), head.end(), cdb.begin());
  cdb[14] = 'K';
  cdb[15] = 'L';
  return cdb;
}

// A transfer unit numbered `s` as the host builds it; the payload is filled with `fill`.
inline Bytes MakeUnit(uint32_t s, uint8_t fill) {
  Bytes unit(65536, fill);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) unit[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, s);
  put(4, s + 1);
  put(65528, s);
  put(65532, s + 1);
  return unit;
}

inline uint32_t SenseCode(const CommandReply& r) {
  return static_cast<uint32_t>(r.sense[2] & 0x0F) << 16 | static_cast<uint32_t>(r.sense[12]) << 8 |
         r.sense[13];
}

struct CableFixture {
  explicit CableFixture(CableConfig config = {}) : cable(config, &clock) {}

  CommandReply In(int end, const Bytes& cdb, uint32_t length, uint8_t unit = 0) {
    return cable.end(end).Command(unit, cdb, DataDirection::kIn, {}, length);
  }
  CommandReply Out(int end, const Bytes& cdb, const Bytes& data, uint8_t unit = 0) {
    return cable.end(end).Command(unit, cdb, DataDirection::kOut, data, static_cast<uint32_t>(data.size()));
  }
  CommandReply None(int end, const Bytes& cdb, uint8_t unit = 0) {
    return cable.end(end).Command(unit, cdb, DataDirection::kNone, {}, 0);
  }
  // PollStatus sub-code 3 with an offer; returns the 8 reply bytes.
  Bytes Poll(int end, uint16_t offer = 0) {
    return In(end, Vendor({0xD8, 0x00, 0x03, static_cast<uint8_t>(offer >> 8), static_cast<uint8_t>(offer)}),
              8)
        .data;
  }
  CommandReply WriteUnit(int end, const Bytes& unit) { return Out(end, Vendor({0xD9, 0x2A, 0xFF}), unit); }
  CommandReply ReadUnit(int end) { return In(end, Vendor({0xD9, 0x28, 0x64}), 65536); }
  CommandReply Abort(int end) { return None(end, Vendor({0xD8, 0x01, 0x0B})); }
  // Both hosts poll once, so each sees the other present.
  void BothPoll() {
    Poll(0);
    Poll(1);
  }

  ManualClock clock;
  Cable cable;
};

}  // namespace halvex::cable::testing
