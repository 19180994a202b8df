// The link's doorbell: the tray program's threads wait on it instead of polling, and every change they
// wait for (the turn, the link flags, the writer's slot, work for the file side) rings it. A waiter
// notes the ring count before it looks at the flags and sleeps only while the count is unchanged, so a
// change made while it looked is never missed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace halvex::tray {

class Doorbell {
 public:
  uint64_t Rings() const { return rings_.load(); }
  void Ring() {
    rings_.fetch_add(1);
    // Both sides use sequentially consistent order: either the waiter sees the new count or the
    // ringer sees the waiter.
    if (waiters_.load() == 0) return;
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  // Returns once the count differs from `seen` or `limit` has passed.
  void WaitForRing(uint64_t seen, std::chrono::milliseconds limit) {
    waiters_.fetch_add(1);
    {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, limit, [&] { return rings_.load() != seen; });
    }
    waiters_.fetch_sub(1);
  }

 private:
  std::atomic<uint64_t> rings_{0};
  std::atomic<uint32_t> waiters_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

// An atomic value whose changes ring a doorbell. Same calls as std::atomic for the ones in use.
template <typename T>
class RingingAtomic {
 public:
  RingingAtomic(Doorbell& bell, T initial) : bell_(bell), value_(initial) {}
  RingingAtomic(const RingingAtomic&) = delete;
  RingingAtomic& operator=(const RingingAtomic&) = delete;

  T load(std::memory_order order = std::memory_order_seq_cst) const { return value_.load(order); }
  void store(T value, std::memory_order order = std::memory_order_seq_cst) {
    // Only a change rings: a thread that writes the same value each pass must not wake the others.
    if (value_.exchange(value, order == std::memory_order_relaxed ? std::memory_order_relaxed
                                                                  : std::memory_order_acq_rel) != value)
      bell_.Ring();
  }

 private:
  Doorbell& bell_;
  std::atomic<T> value_;
};

}  // namespace halvex::tray
