// The channel worker against a cable whose poll replies, packet reads and write answers come from
// the fuzzer, interleaved with the host's queue calls. The worker must never crash, lose track of its
// queues, hold more received units than the backlog limit, or queue a unit that fails the sequence
// check.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "devlib/tests/fake_devices.h"
#include "devlib/worker.h"
#include "platform/virtual/pc/virtual_clocks.h"

namespace {

using namespace halvex::devlib;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | Byte();
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

constexpr uint16_t kResults[] = {0, 2, 0xB003, 0xB004, 0xB00C, 0xB00F, 0xB010, 0xC001, 0xC004, 0x1234};

// A unit the device holds, kept as its recipe: the worker reads few of the units an input lines up,
// and each made unit costs 64 KiB to fill and copy, so a unit's bytes are made only when it is read.
struct UnitPlan {
  uint32_t sequence;
  std::optional<uint8_t> damaged_byte;  // 0-7: header, 8-15: trailer
  uint16_t result;
};

std::vector<uint8_t> MakeUnit(const UnitPlan& plan) {
  std::vector<uint8_t> unit = testing::UnitBytes(plan.sequence, 0x17);
  if (plan.damaged_byte) {
    const uint8_t at = *plan.damaged_byte;
    unit[at < 8 ? at : 65528 + (at - 8)] ^= 0xFF;
  }
  return unit;
}

}  // namespace

// Below 10 000 inputs a second by the work itself: every unit queued, read or written is a 64 KiB
// copy (the queue wraps each packet, a read fills a fresh zeroed unit, the fake device keeps what is
// written), and an input takes up to 2000 steps. A corpus took 720 us an input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::deque<UnitPlan> held;  // the units the device holds, in the order it hands them out
  testing::FakeDevicePort port;
  port.drive('E');
  // The worker is stepped here, never put to sleep; the clock only answers the time.
  halvex::platform::SteppingClock clock;
  ChannelServices services;
  services.devices = &port;
  services.clock = &clock;
  services.start_worker = false;
  LinkChannel channel(1, services);
  DeviceEntry entry;
  entry.device_id = 1;
  entry.letters[0] = 'E';
  if (!channel.Open(entry)) return 0;
  ChannelWorker worker(channel);
  testing::FakeLink& link = *port.drives['E'].link;
  link.before_read = [&] {
    std::lock_guard lock(port.mutex);
    if (link.reads.empty() && !held.empty()) {
      link.reads.push_back({held.front().result, MakeUnit(held.front())});
      held.pop_front();
    }
  };
  std::vector<uint8_t> packet(kPacketSize, 0x42);

  Input in(data, size);
  for (int steps = 0; !in.empty() && steps < 2000; ++steps) {
    switch (in.Byte() % 6) {
      case 0: {
        testing::PollAnswer answer;
        answer.result = kResults[in.Byte() % std::size(kResults)];
        for (uint8_t& b : answer.reply) b = in.Byte();
        link.polls.push_back(answer);
        break;
      }
      case 1: {
        // A run of units numbered on from a fuzzed start, so the device can hold more than the
        // receive backlog takes.
        const uint32_t first = in.Word(4);
        const int run = 1 + in.Byte() % 64;
        for (int k = 0; k < run; ++k) {
          UnitPlan plan{first + static_cast<uint32_t>(k), std::nullopt, 0};
          // A damaged header or trailer word (the part the sequence check covers).
          if (k == 0 && (in.Byte() & 1)) plan.damaged_byte = in.Byte() % 16;
          plan.result = kResults[in.Byte() % std::size(kResults)] == 0xC004 ? 0xC004 : 0;
          held.push_back(plan);
        }
        break;
      }
      case 2:
        link.write_results.push_back(kResults[in.Byte() % std::size(kResults)]);
        break;
      case 3:
        channel.Enqueue(packet.data());
        break;
      case 4:
        channel.Dequeue(packet.data());
        break;
      case 5:
        channel.Clear();
        break;
    }
    worker.Step();
    if (channel.QueuedCount() < 0 || channel.ReceivedCount() < 0) __builtin_trap();
    // The receive queue is bounded by the backlog limit, whatever count the device announces.
    if (channel.ReceivedCount() > LinkChannel::kReceiveBacklogLimit) __builtin_trap();
  }
  // Only units that passed the sequence check reached the receive queue: all were whole.
  static const std::vector<uint8_t> whole(kPacketSize, 0x17);
  while (channel.Dequeue(packet.data()) >= 0) {
    if (std::memcmp(packet.data(), whole.data(), kPacketSize) != 0) __builtin_trap();
  }
  return 0;
}
