// KmReportSender: the small ordered worker that sends keyboard and mouse reports to the cable for the
// hooks. A hook only decides and queues (Windows passes over a low-level hook that takes 300 ms, and
// removes one that keeps doing so); the reports, each a vendor command that may take the drive's
// time-out, leave from here in the order queued, 10 ms apart (the cable's pace), followed by the
// steps queued behind them (the tray icon of a Shift+Esc). Idle, the thread waits on its queue.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/drives.h"

namespace halvex::tray {

class KmReportSender {
 public:
  // `send` puts one report on the cable's drive (doing nothing without one); any thread may queue.
  using Send = std::function<void(const platform::PassThroughRequest&)>;
  static constexpr uint32_t kPaceMs = 10;

  KmReportSender(platform::Clock& clock, Send send);
  ~KmReportSender();  // sends what is queued, then ends
  KmReportSender(const KmReportSender&) = delete;
  KmReportSender& operator=(const KmReportSender&) = delete;

  void QueueReport(const platform::PassThroughRequest& report);
  // A keyboard and a mouse report with nothing held, when any report went since the last release.
  void QueueRelease(const platform::PassThroughRequest& keyboard, const platform::PassThroughRequest& mouse);
  void QueueStep(std::function<void()> step);
  // Waits until everything queued so far has gone (at most `timeout_ms`); true when it has.
  bool Flush(uint32_t timeout_ms);

 private:
  struct Item {
    platform::PassThroughRequest report;
    bool release = false;
    platform::PassThroughRequest mouse_release;
    std::function<void()> step;
  };
  void Run();
  void Push(Item item);

  platform::Clock& clock_;
  Send send_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> queue_;
  bool busy_ = false;
  bool ending_ = false;
  bool forwarded_since_release_ = false;  // worker thread only
  std::thread thread_;
};

}  // namespace halvex::tray
