#include "tray/UMouseHide_report_sender.h"

#include <chrono>

#include "platform/thread_name.h"

namespace halvex::tray {

KmReportSender::KmReportSender(platform::Clock& clock, Send send)
    : clock_(clock), send_(std::move(send)), thread_([this] { Run(); }) {}

KmReportSender::~KmReportSender() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void KmReportSender::Push(Item item) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(item));
  }
  changed_.notify_all();
}

void KmReportSender::QueueReport(const platform::PassThroughRequest& report) {
  Item item;
  item.report = report;
  Push(std::move(item));
}

void KmReportSender::QueueRelease(const platform::PassThroughRequest& keyboard,
                                  const platform::PassThroughRequest& mouse) {
  Item item;
  item.report = keyboard;
  item.mouse_release = mouse;
  item.release = true;
  Push(std::move(item));
}

void KmReportSender::QueueStep(std::function<void()> step) {
  Item item;
  item.step = std::move(step);
  Push(std::move(item));
}

bool KmReportSender::Flush(uint32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return queue_.empty() && !busy_; });
}

void KmReportSender::Run() {
  platform::NameThisThread("KmReportSender");
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return ending_ || !queue_.empty(); });
    if (queue_.empty()) return;  // ending, and everything has gone
    Item item = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    if (item.step) {
      item.step();
    } else if (!item.release) {
      forwarded_since_release_ = true;
      send_(item.report);
      clock_.SleepPrecise(kPaceMs);
    } else if (forwarded_since_release_) {
      forwarded_since_release_ = false;
      send_(item.report);
      clock_.SleepPrecise(kPaceMs);
      send_(item.mouse_release);
      clock_.SleepPrecise(kPaceMs);
    }
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace halvex::tray
