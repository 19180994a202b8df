// A cable end that records the command blocks it is sent and answers the device query with a fixed
// reply; every command succeeds unless told to fail.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/virtual/cable/cable_endpoint.h"

namespace halvex::tray::testing {

class RecordingCableEnd : public platform::CableEndpoint {
 public:
  using Cdb = std::vector<uint8_t>;

  std::vector<platform::CableUnit> Describe() override {
    platform::CableUnit unit;
    unit.unit = 0;
    unit.kind = platform::UnitKind::kRemovableDisk;
    unit.total_kib = 1024;
    unit.last_lba = 2047;
    unit.vendor = {'H', 'A', 'L', 'V', 'E', 'X', ' ', ' '};
    return {unit};
  }
  bool Connected() override { return true; }
  platform::CommandReply Command(uint8_t, std::span<const uint8_t> cdb, platform::DataDirection,
                                 std::span<const uint8_t>, uint32_t transfer_length) override {
    std::lock_guard lock(mutex_);
    cdbs_.emplace_back(cdb.begin(), cdb.end());
    platform::CommandReply reply;
    if (fail_.load()) {
      reply.outcome = platform::CommandOutcome::kDeviceGone;
      return reply;
    }
    if (check_condition_.load()) {
      // The device refuses the command: invalid field in CDB.
      reply.scsi_status = 2;
      reply.sense[2] = 5;
      reply.sense[12] = 0x24;
      return reply;
    }
    if (transfer_length > 0) {
      reply.data.assign(query_reply_.begin(), query_reply_.end());
      reply.data.resize(transfer_length);
      reply.transferred = transfer_length;
    }
    return reply;
  }
  platform::FileReply FileOpen(uint8_t, bool) override { return {platform::FileOutcome::kIoError, 0, {}}; }
  platform::FileReply FileWrite(uint8_t, uint32_t, std::span<const uint8_t>) override {
    return {platform::FileOutcome::kIoError, 0, {}};
  }
  platform::FileReply FileRead(uint8_t, uint32_t, uint32_t) override {
    return {platform::FileOutcome::kIoError, 0, {}};
  }
  platform::FileReply FileClose(uint8_t) override { return {platform::FileOutcome::kIoError, 0, {}}; }
  void SetInputSink(platform::CableInputSink) override {}

  std::vector<Cdb> Commands() {
    std::lock_guard lock(mutex_);
    return cdbs_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    cdbs_.clear();
  }
  void SetFail(bool fail) { fail_.store(fail); }
  void SetCheckCondition(bool check) { check_condition_.store(check); }
  void SetQueryReply(std::vector<uint8_t> reply) {
    std::lock_guard lock(mutex_);
    query_reply_ = std::move(reply);
  }

 private:
  std::mutex mutex_;
  std::vector<Cdb> cdbs_;
  std::vector<uint8_t> query_reply_ = {0x12, 0xab, 0x01, 0x02, 0x03, 0x05, 0, 0};
  std::atomic<bool> fail_{false};
  std::atomic<bool> check_condition_{false};
};

}  // namespace halvex::tray::testing
