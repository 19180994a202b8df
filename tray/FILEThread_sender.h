// The file side of TFILEThread's turn: a queued folder's FileStart, a queued file's FileStart, and at
// the next turn the file's data in own packets, straight to the library, while the turn is held (no
// other writer and no transmit block runs until the file is done). The library's queue is kept near
// 200 packets, and the last packet of a file waits until everything before it has left.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/files.h"
#include "tray/FILEThread_send_queue.h"
#include "tray/link_context.h"

namespace halvex::tray {

// What the sender needs around it. The window steps run on the UI thread while the file thread waits.
class FileSendPort {
 public:
  virtual ~FileSendPort() = default;
  // KlyDll_SendData with a packet: the library's queue length after it, or a negative error.
  virtual int32_t SendPacket(std::span<const uint8_t> packet) = 0;
  // KlyDll_SendData without one.
  virtual int32_t QueueLength() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
  // The program is closing: the thread must end between two packets.
  virtual bool MustStop() = 0;
  // The transfer window: the memo shows `path`, the gauge its maximum and progress.
  virtual void ShowSending(const std::string& path, int32_t progress) = 0;
  virtual void SetGauge(int32_t max_value, int32_t progress) = 0;
  virtual void SetGaugeProgress(int32_t progress) = 0;
  // FileList follows the queue: its first row went, or its first `count` rows.
  virtual void RemoveFirstListItem() = 0;
  virtual void RemoveFirstListItems(size_t count) = 0;
  // "catch: fail to open file.", told without holding the file thread.
  virtual void ReportOpenFailure() = 0;
  // Tells the user, on the memo under the current entry.
  virtual void AddNote(const std::string& note) = 0;
  // Tells the user of a file that did not arrive whole, in a box, without holding the file thread.
  virtual void ReportNotSent(const std::string& text) = 0;
};

inline constexpr int32_t kSendBacklogLimit = 200;
inline constexpr uint32_t kSendPollMs = 50;
// A file that changes while it is sent goes again, at most this many times in all.
inline constexpr int kMaxSendAttempts = 3;

class FileSender {
 public:
  FileSender(platform::Files& files, SendQueue& queue, FileSendPort& port);
  ~FileSender();

  // Step 3 of the file thread's turn (TxTurn is 2); `tx` appends to the half being filled.
  void Turn(TxAppender& tx);

  // The transfer window closed while entries wait (UI thread): everything queued until now is
  // cancelled, at the next packet or turn, whether a file's data are going out or the next entry has
  // yet to start. The file being sent ends with TransferCancelled and those entries leave the queue;
  // what is dropped afterwards is not touched.
  void RequestCancel() { cancel_upto_.store(queue_.LastSerial()); }
  // The link dropped, or the peer's did: the open file is closed, at once if its data are going out,
  // else at the thread's next pass (Idle or Turn); its entry stays first and goes again, from its
  // FileStart, once the link is back.
  void Abandon() { abandon_.store(true); }
  // The file thread's pass while it is not its turn (the link down, or another writer's turn).
  void Idle() { CloseIfAbandoned(); }
  // The file whose data went last, while the transfer's end is not answered yet (any thread). Its
  // data may all have gone while the peer's side of the link was down: when the peer is heard
  // starting again before it answered, that file goes again. Empty once taken or forgotten.
  std::optional<QueuedEntry> TakeLastSentFile();
  // The transfer is over for the peer (the window closed): nothing of it goes again.
  void ForgetLastSentFile();
  bool FileOpen() const { return file_open_.load(); }
  int32_t SendBacklog() const { return send_backlog_.load(); }

 private:
  void SendFolderStart(TxAppender& tx, const QueuedEntry& entry);
  void OpenFile(TxAppender& tx, const QueuedEntry& entry);
  void SendData();
  // The entry went; after the last one the transfer is done: in the block (`tx`) or in an own packet.
  void EntryDone(TxAppender* tx);
  void CloseFile();
  void CloseIfAbandoned();
  // Why what the peer got of the open file is not the file its FileStart announced (read failed, or
  // the file's size or write time moved since it was opened); empty when it is the file.
  std::string CopyProblem(bool read, bool read_all);
  // The open file did not go whole: it goes again, or after kMaxSendAttempts is given up and told.
  void NotSentWhole(const std::string& problem);
  // The serial up to which a cancel holds while it still holds a queued entry, else 0 (it is spent:
  // what it was for was sent, or cleared at a new link).
  uint64_t PendingCancel();
  // The cancelled entries leave the queue and the list.
  void DropCancelled(uint64_t upto);
  void SendControlPacket(uint8_t message_code);
  bool Stopping() { return abandon_.load() || port_.MustStop(); }
  // Polls the library every 50 ms until its queue is empty; false when the thread must stop first.
  bool AwaitQueueEmpty();
  int32_t Send(std::span<const uint8_t> packet);

  platform::Files& files_;
  SendQueue& queue_;
  FileSendPort& port_;

  std::unique_ptr<platform::File> send_file_;
  std::mutex last_sent_mutex_;  // the file thread sets, the UI thread takes
  std::optional<QueuedEntry> last_sent_;
  std::atomic<bool> file_open_{false};
  uint64_t send_size_ = 0;        // at the open, announced in its FileStart
  uint64_t send_write_time_ = 0;  // at the open
  uint64_t attempts_serial_ = 0;  // the entry that attempts_ counts for
  int attempts_ = 0;
  uint64_t send_offset_ = 0;
  uint32_t send_remaining_ = 0;
  uint32_t blocks_total_ = 0;
  uint32_t blocks_sent_ = 0;
  std::atomic<uint64_t> cancel_upto_{0};  // the last serial a cancel holds, 0 for none
  std::atomic<bool> abandon_{false};
  std::atomic<int32_t> send_backlog_{0};
  std::unique_ptr<uint8_t[]> packet_;
};

}  // namespace halvex::tray
