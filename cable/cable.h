// A simulated cable with two ends, each a USB device with a removable disk (unit 0) and optionally a
// CD-ROM (unit 1), answering what the host library and tray program rely on of the firmware:
// identification, information block, status polls with link state, ordered store-and-forward of
// transfer units, disc-image requests, the Open.bin channel, switch commands, the device query, and
// keyboard and mouse reports delivered to the other end's PC. Usable in-process (end(0), end(1)) and
// served over sockets by CableServer / halvex-cable. Thread-safe: one lock guards the model; input
// and switch events are delivered to the PCs outside it.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cable/cable_config.h"
#include "cable/cable_faults.h"
#include "cable/cable_log.h"
#include "platform/clock.h"
#include "platform/virtual/cable/cable_endpoint.h"
#include "wire/poll_reply.h"

namespace halvex::cable {

struct EndState;
class CableEnd;
struct InputEvent;

class Cable {
 public:
  // `clock` (not owned) drives link time-outs, unit delays and the cost model; null: the steady clock.
  explicit Cable(CableConfig config = {}, platform::Clock* clock = nullptr);
  ~Cable();
  Cable(const Cable&) = delete;
  Cable& operator=(const Cable&) = delete;

  platform::CableEndpoint& end(int index);
  const CableConfig& config() const { return config_; }

  // Plugging. An unplugged end answers "device gone" and forgets its host's settings and units.
  void Unplug(int end);
  void Replug(int end);
  bool Plugged(int end) const;

  // Fault knobs, each for the next commands of one end.
  void InjectFault(int end, CommandClass what, Fault fault, int times = 1);
  void ForcePollReply(int end, wire::PollReplyKind reply, int times = 1);  // e.g. kResend
  void CorruptNextReads(int end, int units);          // trailer byte flipped in the copy read
  void DuplicateNextReads(int end, int units);        // the unit is read twice
  void SetUnitDelay(int end, uint32_t milliseconds);  // units `end` writes arrive later
  // Held commands (FaultKind::kDelay): how many wait now, and letting them all run at once.
  size_t HeldCommands(int end) const;
  void ReleaseHeldCommands();
  void RequestIsoSectors(int end, uint32_t start, uint16_t count);  // the CD-ROM asks the host for sectors
  void SetCostModel(CostModel cost);
  // A server that serves `end` one command at a time notes when the next one began to arrive: on a
  // cable that runs in real time, the modeled time of that command counts from then, as the data
  // phase of a real one is part of its time, and is waited to the microsecond (in-process commands
  // and a test's clock get whole-millisecond waits, the remainder carried to the next command).
  void CommandArriving(int end, std::chrono::steady_clock::time_point arrived);
  // Called with one line per command and Open.bin operation (the trace file).
  void SetTrace(std::function<void(const std::string&)> trace);

  // Observation.
  std::vector<CommandRecord> CommandLog(int end) const;  // the latest 100000 commands
  std::vector<uint8_t> SwitchCommands(int end) const;    // arguments of F0 13 FF AA, in order
  std::optional<uint16_t> Parameter(int end, uint8_t code) const;
  uint32_t ApTimeoutMs(int end) const;
  uint16_t PacketSize(int end) const;
  bool HostPresent(int end) const;  // polled within its AP time-out
  bool LinkUp() const;
  size_t UnitsWaiting(int end) const;           // stored for `end` to read
  std::vector<uint8_t> IsoData(int end) const;  // disc-image bytes sent for the cable's requests
  bool Announced(int end, uint8_t unit) const;
  std::vector<uint8_t> OpenBinContent(int end, uint8_t unit) const;

 private:
  friend class CableEnd;
  friend class FileChannelFirmware;

  platform::CommandReply Execute(int end, uint8_t unit, const std::array<uint8_t, 16>& cdb,
                                 uint8_t cdb_length, platform::DataDirection direction,
                                 std::span<const uint8_t> out, uint32_t transfer_length, CommandPath path,
                                 std::vector<InputEvent>* events);
  platform::FileReply FileOperation(int end, int operation, uint8_t unit, uint32_t offset,
                                    std::span<const uint8_t> data, uint32_t length, bool create);
  void Deliver(const std::vector<InputEvent>& events);
  // Hands the line to the trace; it is only made when a trace is set (most cables run without one).
  void Trace(const std::function<std::string()>& line);
  void ChargeCost(int end, uint64_t bytes);
  // When a served command began (the noted arrival, or now after a hold); none when not served.
  std::optional<std::chrono::steady_clock::time_point> CommandStart(int end, bool held);
  // Waits out what the commands of `end` owe the cost model: until `started` plus the cost, or in
  // whole milliseconds without it.
  void PayCost(int end, std::optional<std::chrono::steady_clock::time_point> started);
  bool PresentLocked(int end, uint64_t now) const;
  // Holds a pass-through command while a delay fault is due for it (outside the model lock, so the
  // other end and other commands go on); true when it held the command.
  bool HoldIfDelayed(int end, const std::array<uint8_t, 16>& cdb);
  void ResetHostState(EndState& e);

  CableConfig config_;
  std::unique_ptr<platform::Clock> own_clock_;
  platform::Clock* clock_;
  // On the cable's own steady clock a served command's cost is paid to the microsecond.
  bool real_time_ = false;
  mutable std::mutex mutex_;
  std::condition_variable held_released_;
  uint64_t release_generation_ = 0;  // guarded by mutex_
  std::array<std::unique_ptr<EndState>, 2> ends_;
  std::array<std::unique_ptr<CableEnd>, 2> endpoints_;
  std::mutex trace_mutex_;
  std::function<void(const std::string&)> trace_;
};

}  // namespace halvex::cable
