// A scriptable stand-in for the device library: queues of received blocks, a record of sent packets,
// a settable transmit queue length, and a log of the session calls.
#pragma once

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tray/link_block.h"
#include "tray/link_library.h"

namespace halvex::tray::testing {

// Plays the device library from memory, so tests can drive code that sends and receives link
// blocks without a device. A test scripts the channel state, queue length, device info and
// incoming blocks; the code under test then calls the LinkLibrary methods, and the test reads back
// what was sent and logged. One mutex guards this shared state, so both sides may run on different
// threads.
class FakeLinkLibrary : public LinkLibrary {
 public:
  using Block = std::vector<uint8_t>;

  void RegistryDeviceNotify(uintptr_t window, uint32_t arrival, uint32_t removal, uint32_t status) override {
    std::lock_guard lock(mutex_);
    window_ = window;
    log_.push_back("Register " + std::to_string(arrival) + " " + std::to_string(removal) + " " +
                   std::to_string(status));
  }
  int32_t ReadDeviceInfo(char* buffer, int32_t size) override {
    std::lock_guard lock(mutex_);
    log_.push_back("ReadDeviceInfo");
    if (device_info_.empty()) return 0;
    // Equal length fails too, since the terminating zero needs a byte: 10 characters need a size
    // of 11.
    if (static_cast<int32_t>(device_info_.size()) >= size) return -1;
    std::copy(device_info_.begin(), device_info_.end(), buffer);
    buffer[device_info_.size()] = 0;
    return 1;
  }
  int32_t Open8317(int32_t id) override { return Log("Open8317", id, 1); }
  int32_t Close8317(int32_t id) override { return Log("Close8317", id, 0); }
  int32_t SendData(int32_t id, const uint8_t* packet) override {
    std::lock_guard lock(mutex_);
    if (!channel_open_) return link_result::kNoChannel;
    // A null packet only asks for the queue length. The answer is the scripted value, which sends
    // do not raise.
    if (packet == nullptr) return tx_queue_length_;
    sent_.emplace_back(packet, packet + kLinkBlockSize);
    sent_ids_.push_back(id);
    return tx_queue_length_;
  }
  int32_t ReadData(int32_t, uint8_t* packet) override {
    std::lock_guard lock(mutex_);
    if (packet == nullptr) return link_result::kNullBuffer;
    if (!channel_open_) return link_result::kNoChannel;
    // Counts reads that find the queue empty too, but not those with a null buffer or closed
    // channel.
    ++reads_;
    if (received_.empty()) return link_result::kNothing;
    std::copy(received_.front().begin(), received_.front().end(), packet);
    received_.pop_front();
    // Returns how many blocks are still waiting: with two queued, the reads give 1 and then 0, so
    // 0 still means a block was delivered.
    return static_cast<int32_t>(received_.size());
  }
  // Only logged: queued and sent blocks stay.
  void FreeTxRxQueue(int32_t id) override { Log("FreeTxRxQueue", id, 0); }
  int32_t ReadPacketSize() override { return kLinkBlockSize; }
  int32_t SetPacketSize(int32_t value) override { return Log("SetPacketSize", value, 1); }
  int32_t SetApTimeOut(int32_t ms) override { return Log("SetApTimeOut", ms, 1); }

  // Script.
  void SetChannelOpen(bool open) {
    std::lock_guard lock(mutex_);
    channel_open_ = open;
  }
  void SetTxQueueLength(int32_t length) {
    std::lock_guard lock(mutex_);
    tx_queue_length_ = length;
  }
  void SetDeviceInfo(std::string xml) {
    std::lock_guard lock(mutex_);
    device_info_ = std::move(xml);
  }
  void QueueReceived(Block block) {
    // Pads short blocks with zeros and cuts long ones, so ReadData copies exactly kLinkBlockSize
    // bytes.
    block.resize(kLinkBlockSize);
    std::lock_guard lock(mutex_);
    received_.push_back(std::move(block));
  }
  std::vector<Block> Sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  std::vector<Block> TakeSent() {
    std::lock_guard lock(mutex_);
    // Returns and empties the record under one lock, so no packet sent in between is lost.
    return std::exchange(sent_, {});
  }
  std::vector<std::string> Log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  int Reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  uintptr_t Window() {
    std::lock_guard lock(mutex_);
    return window_;
  }

 private:
  // Takes the non-recursive mutex itself, so it must not be called with the lock held.
  int32_t Log(const char* call, int32_t argument, int32_t result) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::string(call) + " " + std::to_string(argument));
    return result;
  }

  std::mutex mutex_;
  bool channel_open_ = true;
  int32_t tx_queue_length_ = 0;
  std::string device_info_;
  std::deque<Block> received_;
  std::vector<Block> sent_;
  std::vector<int32_t> sent_ids_;
  std::vector<std::string> log_;
  int reads_ = 0;
  uintptr_t window_ = 0;
};

}  // namespace halvex::tray::testing
