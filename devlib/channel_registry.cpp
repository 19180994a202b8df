/*
 * Keeps the open channels by device id and takes them through opening, use and retirement. Host
 * calls run on a channel under the registry lock, so Close cannot remove it in the middle of a
 * call. Slow work, such as opening a device or waiting for a worker, happens outside that lock. A
 * channel whose worker does not end in time moves to the retired list, which Close reaps and the
 * destructor finally empties.
 */
#include "devlib/channel_registry.h"

#include <algorithm>

namespace halvex::devlib {

ChannelRegistry::~ChannelRegistry() {
  std::vector<std::unique_ptr<LinkChannel>> channels;
  {
    std::lock_guard lock(lock_);
    channels.swap(channels_);
  }
  // All workers are told to stop before the one shared pause, so they wind down side by side
  // instead of one after another.
  for (auto& channel : channels) channel->RequestStop();
  if (!channels.empty()) clock_.Sleep(100);
  for (auto& channel : channels) Destroy(std::move(channel));
  // Last chance for workers stuck in a device command: their commands time out, so this ends.
  std::lock_guard lock(retired_lock_);
  // Freeing a retired channel joins its thread, so this can block until the worker returns.
  retired_.clear();
}

// The caller holds lock_, and the pointer is good only while it does: Close may take the channel
// off the list afterwards.
LinkChannel* ChannelRegistry::FindLocked(int device_id) {
  for (auto& channel : channels_)
    if (channel->device_id() == device_id) return channel.get();
  return nullptr;
}

int ChannelRegistry::Open(const DeviceEntry* entry, const ChannelServices& services) {
  if (!entry) return 0;
  const int id = entry->device_id;
  {
    std::lock_guard lock(lock_);
    if (FindLocked(id) || opening_.count(id)) return 0;
    opening_.insert(id);  // a second open of this id now sees it taken
  }
  // The id is free again however the open ends, a thrown failure included.
  struct Reservation {
    ChannelRegistry& registry;
    int id;
    ~Reservation() {
      std::lock_guard lock(registry.lock_);
      registry.opening_.erase(id);
    }
  } reservation{*this, id};
  auto channel = std::make_unique<LinkChannel>(id, services);
  // Runs without lock_, so calls for other ids go on while the device answers; the reserved id
  // keeps a second open out.
  if (channel->Open(*entry)) {
    std::lock_guard lock(lock_);
    channels_.push_back(std::move(channel));
    opening_.erase(id);
  }
  // Still set only when the open failed, because registering moved the pointer away.
  if (channel) Destroy(std::move(channel));
  return 1;
}

bool ChannelRegistry::Close(int device_id) {
  std::unique_ptr<LinkChannel> channel;
  {
    std::lock_guard lock(lock_);
    auto it = std::find_if(channels_.begin(), channels_.end(),
                           [&](const auto& c) { return c->device_id() == device_id; });
    if (it == channels_.end()) return false;
    channel = std::move(*it);
    channels_.erase(it);
  }
  // The channel is already off the list, so new host calls no longer find it while its worker
  // winds down.
  channel->RequestStop();
  clock_.Sleep(100);
  Destroy(std::move(channel));
  ReapRetired();
  return true;
}

void ChannelRegistry::Destroy(std::unique_ptr<LinkChannel> channel) {
  channel->RequestStop();
  if (channel->WaitForWorker()) return;  // the destructor frees it
  std::lock_guard lock(retired_lock_);
  // Kept alive because the worker still uses the channel, and destroying it here would block in
  // the join.
  retired_.push_back(std::move(channel));
}

void ChannelRegistry::ReapRetired() {
  std::vector<std::unique_ptr<LinkChannel>> ended;
  {
    std::lock_guard lock(retired_lock_);
    // Running channels are gathered at the front and ended ones at the tail, which moves to
    // `ended`; their joins and frees then happen after the lock is released.
    auto still_running =
        std::partition(retired_.begin(), retired_.end(), [](const auto& c) { return !c->worker_ended(); });
    std::move(still_running, retired_.end(), std::back_inserter(ended));
    retired_.erase(still_running, retired_.end());
  }
}

int ChannelRegistry::Send(int device_id, const uint8_t* packet) {
  int result = KLYDLL_NO_CHANNEL;
  // A null packet queues nothing and just asks for the current queue length.
  WithChannel(device_id, [&](LinkChannel& c) { result = packet ? c.Enqueue(packet) : c.QueuedCount(); });
  return result;
}

int ChannelRegistry::Queued(int device_id) {
  int result = KLYDLL_NO_CHANNEL;
  WithChannel(device_id, [&](LinkChannel& c) { result = c.QueuedCount(); });
  return result;
}

int ChannelRegistry::Receive(int device_id, uint8_t* packet) {
  int result = KLYDLL_NO_CHANNEL;
  WithChannel(device_id, [&](LinkChannel& c) { result = c.Dequeue(packet); });
  return result;
}

void ChannelRegistry::Clear(int device_id) {
  WithChannel(device_id, [](LinkChannel& c) { c.Clear(); });
}

}  // namespace halvex::devlib
