// ChannelRegistry: the open channels of a library instance, at most one per device id.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "devlib/channel.h"

namespace halvex::devlib {

class ChannelRegistry {
 public:
  explicit ChannelRegistry(platform::Clock& clock) : clock_(clock) {}
  // Closes every channel still open.
  ~ChannelRegistry();
  ChannelRegistry(const ChannelRegistry&) = delete;
  ChannelRegistry& operator=(const ChannelRegistry&) = delete;

  // 0 without an entry or when the id has a channel (or one being opened); else 1, whether the
  // device could be opened or not (only an opened channel is registered). What it throws (no
  // memory, no thread) leaves nothing registered or reserved.
  int Open(const DeviceEntry* entry, const ChannelServices& services);
  // True when a channel was closed.
  bool Close(int device_id);
  int Send(int device_id, const uint8_t* packet);  // -4 without a channel
  int Queued(int device_id);
  int Receive(int device_id, uint8_t* packet);
  void Clear(int device_id);

  // Runs `action` on the channel with this id under the registry lock; false when there is none.
  template <typename Action>
  bool WithChannel(int device_id, Action&& action) {
    std::lock_guard lock(lock_);
    LinkChannel* channel = FindLocked(device_id);
    if (!channel) return false;
    action(*channel);
    return true;
  }

 private:
  LinkChannel* FindLocked(int device_id);
  // Stops and frees a channel taken off the list; one whose worker does not end in time is kept
  // aside until it has.
  void Destroy(std::unique_ptr<LinkChannel> channel);
  void ReapRetired();

  platform::Clock& clock_;
  std::mutex lock_;
  std::vector<std::unique_ptr<LinkChannel>> channels_;
  std::set<int> opening_;
  std::mutex retired_lock_;
  std::vector<std::unique_ptr<LinkChannel>> retired_;
};

}  // namespace halvex::devlib
