// TKLYThread, the sender: sends the sync blocks that start the link, and at turn 3 closes the half
// being filled with EndOfBlock, switches halves and hands the closed half to the library, holding the
// turn while the library's transmit queue is longer than 190 packets.
#pragma once

#include <atomic>

#include <memory>

#include "tray/link_context.h"
#include "tray/link_library.h"
#include "tray/worker_thread.h"

namespace halvex::tray {

class TKLYThread : public WorkerThread {
 public:
  static constexpr int32_t kQueueLimit = 190;

  TKLYThread(LinkContext& link, LinkLibrary& library, platform::Clock& clock, Synchronizer synchronize);
  ~TKLYThread() override;

  uint32_t Pass() override;
  // Message blocks handed to the library so far (any thread).
  uint64_t BlocksSent() const { return blocks_sent_.load(std::memory_order_acquire); }

 private:
  const char* ThreadName() const override { return "TKLYThread"; }
  uint32_t SendSync();
  uint32_t SendAtTurn();

  LinkContext& link_;
  LinkLibrary& library_;
  int32_t last_ = 0;  // the last result of SendData
  std::atomic<uint64_t> blocks_sent_{0};
  std::unique_ptr<uint8_t[]> sync_;
};

}  // namespace halvex::tray
