#include "tray/worker_thread.h"

#include "platform/thread_name.h"

namespace halvex::tray {

WorkerThread::WorkerThread(platform::Clock& clock, Synchronizer synchronize)
    : clock_(clock), synchronize_(std::move(synchronize)) {}

WorkerThread::~WorkerThread() {
  // A derived class must have joined already (its Pass() uses its members); this is the safety net.
  RequestTerminate();
  Join();
}

void WorkerThread::Start(bool suspended) {
  if (!suspended) {
    std::lock_guard lock(gate_mutex_);
    resumed_ = true;
  }
  thread_ = std::thread([this] { Run(); });
}

void WorkerThread::Resume() {
  std::lock_guard lock(gate_mutex_);
  resumed_ = true;
  gate_.notify_all();
}

void WorkerThread::RequestTerminate() {
  {
    std::lock_guard lock(gate_mutex_);
    terminate_.store(true);
    gate_.notify_all();
  }
  if (signal_) signal_->Ring();
}

void WorkerThread::Join() {
  // The id check keeps a worker that calls this itself from joining its own thread.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void WorkerThread::Run() {
  platform::NameThisThread(ThreadName());
  {
    std::unique_lock lock(gate_mutex_);
    gate_.wait(lock, [this] { return resumed_ || terminate_.load(); });
  }
  if (terminate_.load()) return;
  Begin();
  while (!terminate_.load()) {
    const uint64_t seen = signal_ ? signal_->Rings() : 0;
    uint32_t pause = Pass();
    if (terminate_.load()) break;
    if ((pause & kUntilChangedBit) != 0 && signal_) {
      signal_->WaitForRing(seen, std::chrono::milliseconds(pause & ~kUntilChangedBit));
    } else if ((pause & ~kUntilChangedBit) > 0) {
      clock_.Sleep(pause & ~kUntilChangedBit);
    } else {
      std::this_thread::yield();
    }
  }
}

}  // namespace halvex::tray
