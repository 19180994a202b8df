// The link's doorbell: the tray program's threads wait on it instead of polling, and every change they
// wait for (the turn, the link flags, the writer's slot, work for the file side, arrived blocks) rings
// it. Each waiting thread has a wake signal of its own, and a change rings only the signals of the
// threads that wait for it: a turn passed on wakes its new owner, not every producer. A waiter notes
// its signal's count before it looks at the flags and sleeps only while the count is unchanged, so a
// change made while it looked is never missed.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace halvex::tray {

// The threads that wait on the link's doorbell. The first four are the owners of the transmit turn
// (turn:: in link_context.h), so a turn value names the thread to wake.
namespace waiter {
inline constexpr uint8_t kMessages = 0;  // TMEMThread
inline constexpr uint8_t kScreen = 1;    // TSCRThread
inline constexpr uint8_t kFiles = 2;     // TFILEThread
inline constexpr uint8_t kSender = 3;    // TKLYThread
inline constexpr uint8_t kReceive = 4;   // KlyRxThread: the library has received units
inline constexpr uint8_t kCount = 5;

constexpr uint32_t Bit(uint8_t id) {
  return uint32_t{1} << id;
}
inline constexpr uint32_t kProducers = Bit(kMessages) | Bit(kScreen) | Bit(kFiles) | Bit(kSender);
}  // namespace waiter

// One waiting thread's signal.
class WakeSignal {
 public:
  uint64_t Rings() const { return rings_.load(); }
  void Ring() {
    rings_.fetch_add(1);
    // Both sides use sequentially consistent order: either the waiter sees the new count or the
    // ringer sees the waiter.
    if (!waiting_.load()) return;
    std::lock_guard lock(mutex_);
    changed_.notify_one();
  }
  // Returns once the count differs from `seen` or `limit` has passed. One thread waits on a signal.
  void WaitForRing(uint64_t seen, std::chrono::milliseconds limit) {
    waiting_.store(true);
    {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, limit, [&] { return rings_.load() != seen; });
    }
    waiting_.store(false);
  }

 private:
  std::atomic<uint64_t> rings_{0};
  std::atomic<bool> waiting_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
};

class Doorbell {
 public:
  WakeSignal& For(uint8_t id) { return signals_[id]; }
  // Rings the signals of the waiters in `mask` (waiter::Bit of each).
  void Ring(uint32_t mask) {
    for (uint8_t id = 0; id < waiter::kCount; ++id) {
      if ((mask & waiter::Bit(id)) != 0) signals_[id].Ring();
    }
  }

 private:
  std::array<WakeSignal, waiter::kCount> signals_;
};

// An atomic value whose changes ring the waiters in a mask. Same calls as std::atomic for the ones in
// use.
template <typename T>
class RingingAtomic {
 public:
  RingingAtomic(Doorbell& bell, uint32_t waiters, T initial)
      : bell_(bell), waiters_(waiters), value_(initial) {}
  RingingAtomic(const RingingAtomic&) = delete;
  RingingAtomic& operator=(const RingingAtomic&) = delete;

  T load(std::memory_order order = std::memory_order_seq_cst) const { return value_.load(order); }
  void store(T value, std::memory_order order = std::memory_order_seq_cst) {
    // Only a change rings: a thread that writes the same value each pass must not wake the others.
    if (Exchange(value, order) != value) bell_.Ring(waiters_);
  }

 protected:
  T Exchange(T value, std::memory_order order) {
    return value_.exchange(
        value, order == std::memory_order_relaxed ? std::memory_order_relaxed : std::memory_order_acq_rel);
  }
  Doorbell& bell_;

 private:
  const uint32_t waiters_;
  std::atomic<T> value_;
};

// The transmit turn: passing it on wakes the new owner only.
class TurnByte : public RingingAtomic<uint8_t> {
 public:
  TurnByte(Doorbell& bell, uint8_t initial) : RingingAtomic(bell, 0, initial) {}
  void store(uint8_t owner, std::memory_order order = std::memory_order_seq_cst) {
    if (Exchange(owner, order) != owner && owner <= waiter::kSender) bell_.Ring(waiter::Bit(owner));
  }
};

}  // namespace halvex::tray
