// The channel worker against a cable whose poll replies, packet reads and write answers come from
// the fuzzer, interleaved with the host's queue calls. The worker must never crash, lose track of its
// queues, hold more received units than the backlog limit, or queue a unit that fails the sequence
// check.
#include <cstddef>
#include <cstdint>
#include <cstring>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
          std::vector<uint8_t> unit = testing::UnitBytes(first + static_cast<uint32_t>(k), 0x17);
          // A damaged header or trailer word (the part the sequence check covers).
          if (k == 0 && (in.Byte() & 1)) {
            uint8_t at = in.Byte() % 16;
            unit[at < 8 ? at : 65528 + (at - 8)] ^= 0xFF;
          }
          link.reads.push_back(
              {kResults[in.Byte() % std::size(kResults)] == 0xC004 ? 0xC004 : 0, std::move(unit)});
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
