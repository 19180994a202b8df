#include "cable/cable.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "cable/end_state.h"
#include "cable/firmware_blocks.h"
#include "cable/firmware_commands.h"
#include "platform/steady_clock.h"

namespace halvex::cable {

using platform::CommandOutcome;
using platform::CommandReply;
using platform::DataDirection;
using platform::FileOutcome;
using platform::FileReply;

namespace {

// Unscoped, so a value converts to the plain int that FileOperation takes; the header does not
// know this enum.
enum FileOp { kOpen, kWrite, kRead, kClose };

const char* FileOpName(int op) {
  switch (op) {
    case kOpen:
      return "open";
    case kWrite:
      return "write";
    case kRead:
      return "read";
    default:
      return "close";
  }
}

// kAny is a wildcard only on the wanted side, the class named by a queued fault.
bool Matches(CommandClass wanted, CommandClass actual) {
  return wanted == CommandClass::kAny || wanted == actual;
}

}  // namespace

// One end as a PC sees it.
class CableEnd : public platform::CableEndpoint {
 public:
  CableEnd(Cable& cable, int index) : cable_(cable), index_(index) {}

  // An unplugged end reports an empty list, so its units disappear for the PC together.
  std::vector<platform::CableUnit> Describe() override {
    std::lock_guard lock(cable_.mutex_);
    const EndState& e = *cable_.ends_[index_];
    return e.plugged ? Units(e.config) : std::vector<platform::CableUnit>{};
  }
  bool Connected() override { return cable_.Plugged(index_); }

  CommandReply Command(uint8_t unit, std::span<const uint8_t> cdb, DataDirection direction,
                       std::span<const uint8_t> out, uint32_t transfer_length) override {
    std::array<uint8_t, 16> block{};
    size_t length = std::min(cdb.size(), block.size());
    std::copy_n(cdb.begin(), length, block.begin());
    const bool held = cable_.HoldIfDelayed(index_, block);
    const auto started = cable_.CommandStart(index_, held);
    std::vector<InputEvent> events;
    CommandReply reply;
    {
      std::lock_guard lock(cable_.mutex_);
      reply = cable_.Execute(index_, unit, block, static_cast<uint8_t>(length), direction, out,
                             transfer_length, CommandPath::kScsi, &events);
    }
    cable_.PayCost(index_, started);
    cable_.Deliver(events);
    return reply;
  }

  // The Open.bin calls do not go through HoldIfDelayed, so a delay fault stays queued until a
  // matching pass-through command arrives.
  FileReply FileOpen(uint8_t unit, bool create) override {
    return cable_.FileOperation(index_, kOpen, unit, 0, {}, 0, create);
  }
  FileReply FileWrite(uint8_t unit, uint32_t offset, std::span<const uint8_t> data) override {
    return cable_.FileOperation(index_, kWrite, unit, offset, data, 0, false);
  }
  FileReply FileRead(uint8_t unit, uint32_t offset, uint32_t length) override {
    return cable_.FileOperation(index_, kRead, unit, offset, {}, length, false);
  }
  FileReply FileClose(uint8_t unit) override {
    return cable_.FileOperation(index_, kClose, unit, 0, {}, 0, false);
  }

  void SetInputSink(platform::CableInputSink sink) override {
    std::lock_guard lock(sink_mutex_);
    sink_ = std::move(sink);
  }

  // Copies the sink under its own lock and calls it with no lock held, so a handler may send
  // commands to the cable or set a new sink without deadlock. The price is that a sink replaced
  // during a delivery can still receive that event.
  void Emit(const InputEvent& event) {
    platform::CableInputSink sink;
    {
      std::lock_guard lock(sink_mutex_);
      sink = sink_;
    }
    const auto& b = event.bytes;
    switch (event.kind) {
      case InputEvent::kKeyboard:
        // A PC need not set all handlers; an event without one is dropped.
        if (sink.keyboard) sink.keyboard(b[0], b[1]);
        break;
      case InputEvent::kMouse:
        if (sink.mouse) {
          // Motion bytes are stored unsigned and carry two's complement values: 0xFF reaches the
          // handler as -1.
          sink.mouse(b[0], static_cast<int8_t>(b[1]), static_cast<int8_t>(b[2]), static_cast<int8_t>(b[3]));
        }
        break;
      case InputEvent::kSwitched:
        if (sink.switched) sink.switched(b[0]);
        break;
    }
  }

 private:
  Cable& cable_;
  int index_;
  std::mutex sink_mutex_;
  platform::CableInputSink sink_;
};

// Commands carried by Open.bin run through the same firmware, recorded as file-channel commands.
class FileChannelFirmware : public UserModeFirmware {
 public:
  // Lives on the stack of one FileOperation call, which also owns the event vector, so the pointer
  // must not be kept beyond it.
  FileChannelFirmware(Cable& cable, int end, uint8_t unit, std::vector<InputEvent>* events)
      : cable_(cable), end_(end), unit_(unit), events_(events) {}
  CommandReply Execute(const std::array<uint8_t, 16>& cdb, DataDirection direction,
                       std::span<const uint8_t> out, uint32_t transfer_length) override {
    // Runs with mutex_ already held by FileOperation and so calls Execute directly. The
    // kFileChannel path keeps Execute from charging link time that FileOperation charges for the
    // whole operation.
    return cable_.Execute(end_, unit_, cdb, 16, direction, out, transfer_length, CommandPath::kFileChannel,
                          events_);
  }

 private:
  Cable& cable_;
  int end_;
  uint8_t unit_;
  std::vector<InputEvent>* events_;
};

Cable::Cable(CableConfig config, platform::Clock* clock) : config_(std::move(config)), clock_(clock) {
  if (clock_ == nullptr) {
    own_clock_ = std::make_unique<platform::SteadyClock>();
    clock_ = own_clock_.get();
    real_time_ = true;
  }
  for (int i = 0; i < 2; ++i) {
    ends_[i] = std::make_unique<EndState>();
    EndState& e = *ends_[i];
    e.config = config_.ends[i];
    e.channels[0].Configure(true, e.config.disk_kib * 1024);
    e.channels[1].Configure(false, 0);
    ResetHostState(e);
    endpoints_[i] = std::make_unique<CableEnd>(*this, i);
  }
}

// Defined here because the header only forward-declares EndState and CableEnd, and unique_ptr
// needs the complete types to delete them.
Cable::~Cable() = default;

// at() throws std::out_of_range for an index other than 0 or 1. The reference is valid as long as
// the cable lives.
platform::CableEndpoint& Cable::end(int index) {
  return *endpoints_.at(index);
}

// Puts back what a host sets or leaves behind, with the time-out and packet size taken from the
// configuration again. Queued faults, forced poll replies, the unit delay and the command log
// survive, so a test can arm them before a replug. Outside the constructor the caller holds
// mutex_.
void Cable::ResetHostState(EndState& e) {
  e.ap_timeout_ms = config_.ap_timeout_ms;
  e.packet_size = config_.packet_size;
  e.parameters.clear();
  e.last_poll_ms.reset();
  e.last_reply_was_units = false;
  e.inbox.clear();
  e.delivered.reset();
  e.iso_requests.clear();
  for (UserModeChannel& channel : e.channels) channel.Unplug();
}

// Drops the units waiting for this end to read; units waiting in the other end's inbox stay there.
void Cable::Unplug(int end) {
  std::lock_guard lock(mutex_);
  EndState& e = *ends_.at(end);
  e.plugged = false;
  ResetHostState(e);
}

void Cable::Replug(int end) {
  std::lock_guard lock(mutex_);
  EndState& e = *ends_.at(end);
  // An end that is already plugged keeps its settings and waiting units; without this return a
  // redundant Replug would wipe them.
  if (e.plugged) return;
  ResetHostState(e);
  e.plugged = true;
}

bool Cable::Plugged(int end) const {
  std::lock_guard lock(mutex_);
  return ends_.at(end)->plugged;
}

// Faults are searched in the order they were added and the first match is taken. With two
// kWritePacket faults followed by one kAny fault, a poll takes the kAny fault at once, while the
// next two writes take the others.
void Cable::InjectFault(int end, CommandClass what, Fault fault, int times) {
  std::lock_guard lock(mutex_);
  ends_.at(end)->faults.push_back(InjectedFault{what, fault, times});
}

void Cable::ForcePollReply(int end, wire::PollReplyKind reply, int times) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < times; ++i) ends_.at(end)->forced_poll_replies.push_back(reply);
}

void Cable::CorruptNextReads(int end, int units) {
  std::lock_guard lock(mutex_);
  ends_.at(end)->corrupt_reads += units;
}

void Cable::DuplicateNextReads(int end, int units) {
  std::lock_guard lock(mutex_);
  ends_.at(end)->duplicate_reads += units;
}

// Replaces the earlier delay, unlike the corrupt and duplicate counts, which add up over calls.
void Cable::SetUnitDelay(int end, uint32_t milliseconds) {
  std::lock_guard lock(mutex_);
  ends_.at(end)->unit_delay_ms = milliseconds;
}

size_t Cable::HeldCommands(int end) const {
  std::lock_guard lock(mutex_);
  return ends_.at(end)->held_commands;
}

// Raising the generation frees the commands held at this moment. One that arrives later remembers
// the new number and waits out its own delay.
void Cable::ReleaseHeldCommands() {
  {
    std::lock_guard lock(mutex_);
    ++release_generation_;
  }
  held_released_.notify_all();
}

bool Cable::HoldIfDelayed(int end, const std::array<uint8_t, 16>& cdb) {
  std::unique_lock lock(mutex_);
  EndState& e = *ends_.at(end);
  const CommandClass kind = ClassOf(cdb);
  auto it = std::find_if(e.faults.begin(), e.faults.end(),
                         [&](const InjectedFault& f) { return Matches(f.what, kind); });
  if (it == e.faults.end() || it->fault.kind != FaultKind::kDelay) return false;
  const uint64_t until = clock_->NowMs() + it->fault.delay_ms;
  if (--it->remaining <= 0) e.faults.erase(it);
  const uint64_t generation = release_generation_;
  ++e.held_commands;
  // The cable's clock may run faster than real time: look at it again every few milliseconds.
  while (release_generation_ == generation && clock_->NowMs() < until) {
    held_released_.wait_for(lock, std::chrono::milliseconds(5));
  }
  --e.held_commands;
  return true;
}

void Cable::RequestIsoSectors(int end, uint32_t start, uint16_t count) {
  std::lock_guard lock(mutex_);
  ends_.at(end)->iso_requests.push_back(IsoRequest{start, count, false, 0});
}

// Time already owed is kept and is still paid, even when the new model is disabled.
void Cable::SetCostModel(CostModel cost) {
  std::lock_guard lock(mutex_);
  config_.cost = cost;
}

void Cable::CommandArriving(int end, std::chrono::steady_clock::time_point arrived) {
  std::lock_guard lock(mutex_);
  ends_.at(end)->arrived = arrived;
}

void Cable::SetTrace(std::function<void(const std::string&)> trace) {
  std::lock_guard lock(trace_mutex_);
  trace_ = std::move(trace);
}

// Execute and FileOperation call this with mutex_ held, so the lock order is mutex_ first, then
// trace_mutex_. The callback runs under both and must not call back into the cable.
void Cable::Trace(const std::function<std::string()>& line) {
  std::lock_guard lock(trace_mutex_);
  if (trace_) trace_(line());
}

// Returns a copy, oldest command first, so the caller can read it while commands go on.
std::vector<CommandRecord> Cable::CommandLog(int end) const {
  std::lock_guard lock(mutex_);
  const auto& log = ends_.at(end)->log;
  return std::vector<CommandRecord>(log.begin(), log.end());
}

std::vector<uint8_t> Cable::SwitchCommands(int end) const {
  std::lock_guard lock(mutex_);
  return ends_.at(end)->switch_commands;
}

// Empty when the host has not set this code since the end was last plugged in, which differs from
// a stored 0.
std::optional<uint16_t> Cable::Parameter(int end, uint8_t code) const {
  std::lock_guard lock(mutex_);
  const auto& parameters = ends_.at(end)->parameters;
  auto it = parameters.find(code);
  if (it == parameters.end()) return std::nullopt;
  return it->second;
}

uint32_t Cable::ApTimeoutMs(int end) const {
  std::lock_guard lock(mutex_);
  return ends_.at(end)->ap_timeout_ms;
}

uint16_t Cable::PacketSize(int end) const {
  std::lock_guard lock(mutex_);
  return ends_.at(end)->packet_size;
}

// The caller holds mutex_ and has checked the index. The limit is inclusive: with a time-out of
// 10000 ms, a poll at 5000 keeps the host present up to 15000 and absent from 15001. A host that
// has not polled yet is absent.
bool Cable::PresentLocked(int end, uint64_t now) const {
  const EndState& e = *ends_[end];
  return e.plugged && e.last_poll_ms && now - *e.last_poll_ms <= e.ap_timeout_ms;
}

bool Cable::HostPresent(int end) const {
  uint64_t now = clock_->NowMs();
  std::lock_guard lock(mutex_);
  return PresentLocked(end, now);
}

bool Cable::LinkUp() const {
  uint64_t now = clock_->NowMs();
  std::lock_guard lock(mutex_);
  return PresentLocked(0, now) && PresentLocked(1, now);
}

size_t Cable::UnitsWaiting(int end) const {
  std::lock_guard lock(mutex_);
  return ends_.at(end)->inbox.size();
}

std::vector<uint8_t> Cable::IsoData(int end) const {
  std::lock_guard lock(mutex_);
  return ends_.at(end)->iso_data;
}

bool Cable::Announced(int end, uint8_t unit) const {
  std::lock_guard lock(mutex_);
  // The unit is tested first because the channel array is indexed without a check; a unit above 1
  // gives false and does not throw.
  return unit < 2 && ends_.at(end)->channels[unit].announced();
}

std::vector<uint8_t> Cable::OpenBinContent(int end, uint8_t unit) const {
  std::lock_guard lock(mutex_);
  return unit < 2 ? ends_.at(end)->channels[unit].content() : std::vector<uint8_t>{};
}

// Runs one command for both paths; the caller holds mutex_. The steps are fixed: plug and unit
// check, at most one fault, firmware, length clipping, then log and trace, so commands that fail
// are recorded as well. Events are only collected here, for the caller to deliver after unlocking.
CommandReply Cable::Execute(int end, uint8_t unit, const std::array<uint8_t, 16>& cdb, uint8_t cdb_length,
                            DataDirection direction, std::span<const uint8_t> out, uint32_t transfer_length,
                            CommandPath path, std::vector<InputEvent>* events) {
  uint64_t now = clock_->NowMs();
  EndState& self = *ends_.at(end);
  int peer_index = 1 - end;
  CommandReply reply;
  // Faults are looked up only past this check, so a command to an absent device does not use one
  // up.
  if (!self.plugged || unit >= self.config.unit_count) {
    reply.outcome = CommandOutcome::kDeviceGone;
  } else {
    // A unit handed out by the last read counts as taken once the host's channel moves on (polls or
    // transfers again) without aborting; other threads' commands on the same end do not count.
    CommandClass kind = ClassOf(cdb);
    if (kind == CommandClass::kStatusPoll || kind == CommandClass::kReadPacket ||
        kind == CommandClass::kWritePacket) {
      self.delivered.reset();
    }
    // A copy, since erasing a used-up fault invalidates the iterator; the loop has to stop right
    // after that for the same reason.
    std::optional<Fault> fault;
    for (auto it = self.faults.begin(); it != self.faults.end(); ++it) {
      // A delay is the hold before the command (HoldIfDelayed), not an answer.
      if (!Matches(it->what, kind) || it->fault.kind == FaultKind::kDelay) continue;
      fault = it->fault;
      if (--it->remaining <= 0) self.faults.erase(it);
      break;
    }
    if (fault && fault->kind == FaultKind::kTimeout) {
      reply.outcome = CommandOutcome::kTimedOut;
    } else if (fault && fault->kind == FaultKind::kDeviceGone) {
      reply.outcome = CommandOutcome::kDeviceGone;
    } else if (fault && fault->kind == FaultKind::kSense) {
      reply = CheckCondition(fault->sense);
    } else {
      CommandContext context{self,
                             *ends_[peer_index],
                             peer_index,
                             PresentLocked(peer_index, now),
                             config_,
                             now,
                             unit,
                             cdb,
                             direction,
                             out,
                             transfer_length,
                             events};
      reply = RunFirmwareCommand(context);
      // The firmware runs in full first and only its reply is cut: with a short_length of 65024, a
      // reply of 65536 bytes loses its last 512.
      if (fault && fault->kind == FaultKind::kShortRead && reply.data.size() > fault->short_length) {
        reply.data.resize(fault->short_length);
      }
    }
  }
  // A read reports the bytes it really returns, at most what the host asked for. Otherwise no data
  // goes back, and an out transfer counts as all of its bytes on good status or as 0 on failure.
  if (direction == DataDirection::kIn) {
    if (reply.data.size() > transfer_length) reply.data.resize(transfer_length);
    reply.transferred = static_cast<uint32_t>(reply.data.size());
  } else {
    reply.data.clear();
    bool good = reply.outcome == CommandOutcome::kCompleted && reply.scsi_status == 0;
    reply.transferred = direction == DataDirection::kOut && good ? static_cast<uint32_t>(out.size()) : 0;
  }

  CommandRecord record;
  record.unit = unit;
  record.cdb = cdb;
  record.cdb_length = cdb_length;
  record.direction = direction;
  record.length = direction == DataDirection::kOut ? static_cast<uint32_t>(out.size()) : transfer_length;
  record.path = path;
  record.outcome = reply.outcome;
  record.scsi_status = reply.scsi_status;
  // Fixed-format sense data: the key is the low four bits of byte 2, and the additional code and
  // its qualifier are bytes 12 and 13.
  record.sense = Sense{static_cast<uint8_t>(reply.sense[2] & 0x0F), reply.sense[12], reply.sense[13]};
  record.transferred = reply.transferred;
  // Dropping the oldest record keeps the log bounded in a long-running cable.
  if (self.log.size() >= kObservationLimit) self.log.pop_front();
  self.log.push_back(record);
  Trace([&] { return FormatCommand(end, record); });
  if (path == CommandPath::kScsi) ChargeCost(end, reply.transferred);
  return reply;
}

FileReply Cable::FileOperation(int end, int operation, uint8_t unit, uint32_t offset,
                               std::span<const uint8_t> data, uint32_t length, bool create) {
  const auto started = CommandStart(end, false);
  std::vector<InputEvent> events;
  FileReply reply;
  {
    std::lock_guard lock(mutex_);
    EndState& e = *ends_.at(end);
    if (!e.plugged || unit >= e.config.unit_count) {
      reply.outcome = FileOutcome::kDeviceGone;
    } else {
      UserModeChannel& channel = e.channels[unit];
      FileChannelFirmware firmware(*this, end, unit, &events);
      switch (operation) {
        case kOpen:
          reply = channel.Open(create);
          break;
        case kWrite:
          reply = channel.Write(offset, data, firmware);
          break;
        case kRead:
          reply = channel.Read(offset, length, firmware);
          break;
        default:
          reply = channel.Close();
          break;
      }
    }
    uint32_t moved =
        operation == kWrite ? static_cast<uint32_t>(data.size()) : (operation == kRead ? length : 0);
    Trace(
        [&] { return FormatFileOperation(end, FileOpName(operation), unit, offset, moved, reply.outcome); });
    ChargeCost(end, moved);
  }
  PayCost(end, started);
  Deliver(events);
  return reply;
}

// Call without mutex_. An event names the end that receives it, which need not be the one that
// sent the command.
void Cable::Deliver(const std::vector<InputEvent>& events) {
  for (const InputEvent& event : events) endpoints_.at(event.to_end)->Emit(event);
}

// Adds to the end's debt in microseconds; the caller holds mutex_. With 250 us latency and
// 35,000,000 bytes per second, 65024 bytes cost 250 + 1857 = 2107 us, of which PayCost sleeps 2 ms
// and leaves 107. A rate of 0 means no transfer time.
void Cable::ChargeCost(int end, uint64_t bytes) {
  const CostModel& cost = config_.cost;
  if (!cost.enabled) return;
  uint64_t transfer_us = cost.bytes_per_second == 0 ? 0 : bytes * 1'000'000 / cost.bytes_per_second;
  ends_[end]->owed_us += cost.latency_us + transfer_us;
}

std::optional<std::chrono::steady_clock::time_point> Cable::CommandStart(int end, bool held) {
  std::lock_guard lock(mutex_);
  std::optional<std::chrono::steady_clock::time_point> arrived = std::exchange(ends_.at(end)->arrived, {});
  if (!arrived || !real_time_) return std::nullopt;
  // A held command's time starts when the hold lets it go.
  return held ? std::chrono::steady_clock::now() : *arrived;
}

void Cable::PayCost(int end, std::optional<std::chrono::steady_clock::time_point> started) {
  uint64_t owed_us = 0;
  {
    std::lock_guard lock(mutex_);
    uint64_t& owed = ends_.at(end)->owed_us;
    // Whole milliseconds only, unless served with a deadline: the remainder is carried to the next
    // command.
    owed_us = started ? owed : owed - owed % 1000;
    owed -= owed_us;
  }
  if (owed_us == 0) return;
  if (!started) {
    clock_->Sleep(static_cast<uint32_t>(owed_us / 1000));
    return;
  }
  // Until a deadline, so the time the cable took to execute the command is inside the modeled time
  // rather than added to it.
  std::this_thread::sleep_until(*started + std::chrono::microseconds(owed_us));
}

}  // namespace halvex::cable
