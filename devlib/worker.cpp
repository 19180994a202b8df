#include "devlib/worker.h"

#include <algorithm>

#include "wire/byte_order.h"
#include "wire/poll_reply.h"

namespace halvex::devlib {
namespace {

constexpr uint8_t kUsb2SpeedByte = 0x20;
constexpr uint32_t kIdleMs = 200;
// Shares the value 1 with the result that Step answers with a 100 ms sleep, so a failed allocation
// is retried slowly.
constexpr uint16_t kOutOfMemory = 1;

bool IsBusy(uint16_t code) {
  return code == device_code::kBusy1 || code == device_code::kBusy2 || code == device_code::kBusy3;
}

}  // namespace

void ChannelWorker::Run() {
  while (channel_.running()) Pause(Step());
  channel_.worker_ended_.store(true, std::memory_order_release);
}

void ChannelWorker::NoteFlow() {
  flowed_ = true;
  last_flow_ms_ = channel_.services_.clock->NowMs();
}

bool ChannelWorker::Flowing() {
  return flowed_ && channel_.services_.clock->NowMs() - last_flow_ms_ < kQuietSpellMs;
}

void ChannelWorker::Pause(uint32_t milliseconds) {
  if (milliseconds == 0) return;
  platform::Clock& clock = *channel_.services_.clock;
  switch (wait_) {
    case Wait::kFailure:
      clock.Sleep(milliseconds);
      return;
    case Wait::kBusy:
      // Short waits while data moves: a timer tick would be several of them.
      clock.SleepPrecise(milliseconds);
      return;
    case Wait::kIdle:
      if (Flowing()) {
        clock.SleepPrecise(std::min(milliseconds, kFlowPollMs));
      } else {
        channel_.ReleaseSpares();
        channel_.WaitForQueuedUnit(milliseconds);
      }
      return;
  }
}

uint32_t ChannelWorker::Step() {
  wait_ = Wait::kFailure;
  if (!channel_.device_) return kIdleMs;
  switch (pass_) {
    case Pass::kStatusPoll:
      return StatusPoll();
    case Pass::kWrite: {
      uint16_t result = WritePass(to_write_);
      pass_ = Pass::kStatusPoll;
      if (result == 0) {
        // The queue ran empty: the next unit the host queues ends the wait.
        wait_ = Wait::kIdle;
        return channel_.QueuedCount() == 0 ? 5 : 0;
      }
      if (result == device_code::kReadFirst) {
        pass_ = Pass::kRead;
        to_read_ = 1;
        return 0;
      }
      if (result == 1) return 100;
      wait_ = Wait::kBusy;
      return 1;
    }
    case Pass::kRead: {
      uint16_t result = ReadPass(to_read_);
      pass_ = Pass::kStatusPoll;
      write_streak_ = 0;
      if (result == 1) return 100;
      wait_ = Wait::kBusy;
      return result == 0 || result == device_code::kNoData ? 0 : 1;
    }
    case Pass::kPause:
      pass_ = Pass::kStatusPoll;
      wait_ = Wait::kBusy;
      return 10;
  }
  return kIdleMs;
}

uint32_t ChannelWorker::StatusPoll() {
  int offer = 0;
  if (write_streak_ > 3) {
    write_streak_ = 0;
  } else {
    offer = std::min(channel_.QueuedCount(), LinkChannel::kBatchLimit);
  }
  to_write_ = to_read_ = offer;

  std::array<uint8_t, 8> r{};
  uint16_t result = channel_.device_->PollStatus(3, static_cast<uint16_t>(offer), &r);
  if (result != 0) {
    if (result == device_code::kNoDevice) {
      CheckDeviceLoss();
      return 100;
    }
    if (result == device_code::kResend) {
      channel_.RequeueInFlight();
      return 0;
    }
    if (result == device_code::kConfirmed) {
      channel_.DropInFlight();
      return 0;
    }
    return 50;
  }

  uint16_t code = reported::kOther;
  uint32_t sleep_ms = 5;
  wait_ = Wait::kBusy;
  using wire::PollReplyKind;
  switch (static_cast<PollReplyKind>(r[0])) {
    case PollReplyKind::kIdle:
    case PollReplyKind::kIdle1:
    case PollReplyKind::kIdle8:
      code = reported::kLinkDown;
      sleep_ms = kIdleMs;
      wait_ = Wait::kIdle;  // the host's hello to a peer that is not there yet ends it
      break;
    case PollReplyKind::kUnitsWaiting:
      NoteFlow();
      to_read_ = std::max<int>(1, static_cast<int>(wire::LoadBe16(&r[wire::kPollUnitCountAt])));
      to_write_ = 0;
      write_streak_ = 0;
      pass_ = channel_.ReceivedCount() >= LinkChannel::kReceiveBacklogLimit ? Pass::kPause : Pass::kRead;
      code = reported::kUnitsWaiting;
      sleep_ms = 0;
      break;
    case PollReplyKind::kWriteOne:
      NoteFlow();
      to_write_ = 1;
      pass_ = Pass::kWrite;
      ++write_streak_;
      code = reported::kWriteOne;
      sleep_ms = 0;
      break;
    case PollReplyKind::kWriteOffer:
      if (offer != 0) {
        NoteFlow();
        to_write_ = offer;
        pass_ = Pass::kWrite;
        ++write_streak_;
        sleep_ms = 0;
      } else {
        write_streak_ = 0;
        // The idle pause is for an empty queue; an offer withheld for fairness polls again at once.
        sleep_ms = channel_.QueuedCount() == 0 ? 50 : 0;
        wait_ = Wait::kIdle;
      }
      code = reported::kReadyToWrite;
      break;
    case PollReplyKind::kResend:
      channel_.RequeueInFlight();
      code = reported::kPeerActive;
      sleep_ms = 1;
      break;
    case PollReplyKind::kLastUnitTaken:
      channel_.DropInFlight();
      code = reported::kPeerActive;
      sleep_ms = 1;
      break;
    case PollReplyKind::kSendIsoSectors:
      if (channel_.services_.serve_iso) {
        channel_.services_.serve_iso(wire::LoadBe16(&r[wire::kPollIsoCountAt]),
                                     wire::LoadBe32(&r[wire::kPollIsoStartAt]));
      }
      code = reported::kIsoService;
      sleep_ms = 1;
      break;
    default:
      break;
  }
  Report(code);
  return sleep_ms;
}

uint16_t ChannelWorker::WritePass(int count) {
  int written = 0;
  uint16_t result = 0;
  while (channel_.running() && channel_.QueuedCount() > 0) {
    std::unique_ptr<TransferUnit> unit = channel_.BeginTransit();
    if (!unit) break;
    result = channel_.device_->WritePacket(unit->bytes());
    channel_.EndTransit(std::move(unit), result == 0);
    if (result == 0) {
      ++written;
      if (--count <= 0) break;
      continue;
    }
    if (IsBusy(result)) continue;
    if (result == device_code::kResend) channel_.RequeueInFlight();
    if (result == device_code::kConfirmed) channel_.DropInFlight();
    break;
  }
  if (written > 0) {
    NoteFlow();
    channel_.Post(KLYDLL_STATUS_DATA_SENT);
  }
  return result;
}

uint16_t ChannelWorker::ReadPass(int count) {
  // The count is the device's word (up to 65535): the backlog limit bounds what is fetched, and
  // what does not fit stays with the device until the host has read some.
  count = std::min(count, LinkChannel::kReceiveBacklogLimit - channel_.ReceivedCount());
  int stored = 0;
  uint16_t result = 0;
  while (count > 0 && channel_.running()) {
    std::unique_ptr<TransferUnit> unit = channel_.BlankUnit();
    if (!unit) {
      result = kOutOfMemory;  // ends the pass; the next poll comes after a pause
      break;
    }
    result = channel_.device_->ReadPacket(unit->bytes());
    if (result != 0) {
      if (result == device_code::kCorruptUnit || result == device_code::kShortTransfer) {
        channel_.device_->AbortTransfer();
      }
      break;
    }
    if (!unit->IsIntact()) {
      result = device_code::kCorruptUnit;
      channel_.device_->AbortTransfer();
      break;
    }
    int64_t sequence = unit->Sequence();
    bool duplicate = sequence == channel_.last_received_sequence_;
    channel_.last_received_sequence_ = sequence;
    if (duplicate) {
      result = device_code::kDuplicateUnit;
      continue;  // absorbed; does not count against the announced number
    }
    {
      std::lock_guard lock(channel_.receive_lock_);
      channel_.receive_queue_.push_back(std::move(unit));
      channel_.receive_count_.store(static_cast<int>(channel_.receive_queue_.size()),
                                    std::memory_order_release);
    }
    ++stored;
    if (--count <= 0) break;
  }
  if (stored > 0) {
    NoteFlow();
    channel_.Post(KLYDLL_STATUS_DATA_RECEIVED);
  }
  return result;
}

void ChannelWorker::Report(uint16_t code) {
  // Link messages are posted on changes only. This drops repeats of one code, while link_up_
  // covers switches between codes that both mean a live link, such as kReadyToWrite followed by
  // kUnitsWaiting.
  if (code == channel_.last_reported_code_) return;
  if (code == reported::kLinkDown) {
    if (channel_.link_up_) channel_.Post(KLYDLL_STATUS_LINK_DOWN);
    channel_.link_up_ = false;
  } else if (code == reported::kPeerActive || code == reported::kReadyToWrite ||
             code == reported::kUnitsWaiting || code == reported::kWriteOne) {
    if (!channel_.link_up_) {
      channel_.Post(KLYDLL_STATUS_LINK_UP);
      // The speed query talks to the device again, so it runs only on the change from down to up.
      // A failed query reports USB1.
      channel_.Post(IsUsb2AfterLinkUp(code) ? KLYDLL_STATUS_LINK_UP_USB2 : KLYDLL_STATUS_LINK_UP_USB1);
      channel_.link_up_ = true;
    }
  }
  channel_.last_reported_code_ = code;
}

bool ChannelWorker::IsUsb2AfterLinkUp(uint16_t code) {
  DeviceHandle& device = *channel_.device_;
  if (device.Generation() == 0) {
    std::array<uint8_t, 8> reply{};
    return device.PollStatus(2, code, &reply) == 0 && reply[1] == kUsb2SpeedByte;
  }
  std::array<uint8_t, 64> block{};
  if (device.ReadStatusBlock(block) != 0) return false;
  // Byte 14 selects which speed byte counts: zero takes byte 22, anything else byte 21.
  return (block[14] == 0 ? block[22] : block[21]) == kUsb2SpeedByte;
}

void ChannelWorker::CheckDeviceLoss() {
  // A single kNoDevice result is not enough: the device is given up only if this second check
  // fails as well.
  if (channel_.device_->TestUnitReady() == 0) return;
  channel_.ReleaseDevice();
  channel_.Clear();
  channel_.link_up_ = false;
  // Posted last, so the message goes out after the device is released and the link marked down.
  channel_.Post(KLYDLL_STATUS_DEVICE_LOST);
}

}  // namespace halvex::devlib
