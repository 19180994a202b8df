#include "tray/FILEThread_sender.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/utf8.h"
#include "tray/FILEThread_messages.h"

namespace halvex::tray {
namespace {

constexpr std::array<uint8_t, 2> kTransferDoneInBlock = {code::kTransferDone, code::kEndOfBlock};

Packet AsPacket(uint8_t* buffer) {
  return Packet(buffer, kLinkBlockSize);
}

}  // namespace

FileSender::FileSender(platform::Files& files, SendQueue& queue, FileSendPort& port)
    : files_(files), queue_(queue), port_(port), packet_(new uint8_t[kTxHalfSize]()) {}

FileSender::~FileSender() = default;

void FileSender::Turn(TxAppender& tx) {
  CloseIfAbandoned();
  if (uint64_t upto = PendingCancel()) {
    // Closed between two turns: the peer removes the file it has the start of, if any, and closes.
    CloseFile();
    DropCancelled(upto);
    SendControlPacket(code::kTransferCancelled);
    return;
  }
  std::optional<QueuedEntry> entry = queue_.Front();
  if (!entry) return;
  if (entry->folder) {
    SendFolderStart(tx, *entry);
  } else if (!send_file_) {
    OpenFile(tx, *entry);
  } else {
    SendData();
  }
}

void FileSender::SendFolderStart(TxAppender& tx, const QueuedEntry& entry) {
  // Room for the header and for TransferDone after it; else the next block carries them.
  if (tx.SpaceLeft() < kFileStartSize + kTransferDoneInBlock.size()) return;
  tx.Append(EncodeFileStart(0, platform::Utf16FromUtf8(entry.name)));
  EntryDone(&tx);
}

void FileSender::OpenFile(TxAppender& tx, const QueuedEntry& entry) {
  if (tx.SpaceLeft() < kFileStartSize + kTransferDoneInBlock.size()) return;
  std::unique_ptr<platform::File> file = files_.Open(entry.caption, platform::OpenMode::kReadExisting);
  uint64_t size = file ? file->Size() : 0;
  if (!file || size > kMaxSendableSize) {
    // Told once; the queue goes on with the next entry instead of trying this one forever.
    port_.ReportOpenFailure();
    EntryDone(&tx);
    return;
  }
  send_size_ = size;
  send_write_time_ = file->LastWriteTime();
  send_file_ = std::move(file);
  file_open_.store(true);
  send_offset_ = 0;
  send_remaining_ = static_cast<uint32_t>(size);
  blocks_total_ = send_remaining_ / 65536;
  blocks_sent_ = 0;
  tx.Append(EncodeFileStart(send_remaining_, platform::Utf16FromUtf8(entry.name)));
  port_.ShowSending(entry.caption, static_cast<int32_t>(blocks_sent_));
}

void FileSender::SendData() {
  port_.SetGauge(static_cast<int32_t>(blocks_total_), static_cast<int32_t>(blocks_sent_));
  Packet packet = AsPacket(packet_.get());
  bool cancelled = false;
  bool stopped = false;
  std::string problem;
  for (bool last = false; !last;) {
    if (Stopping()) {
      stopped = true;
      break;
    }
    if (send_backlog_.load() > kSendBacklogLimit) {
      send_backlog_.store(port_.QueueLength());
      port_.Sleep(kSendPollMs);
      port_.SetGaugeProgress(static_cast<int32_t>(blocks_sent_));
      continue;
    }
    size_t want = std::min<size_t>(send_remaining_, kMaxFileDataSize);
    size_t got = 0;
    bool read = send_file_->ReadAt(send_offset_, FileDataArea(packet).data(), want, &got);
    send_offset_ += got;
    send_remaining_ -= static_cast<uint32_t>(got);
    last = send_remaining_ == 0 || !read || got < want;
    if (last) {
      // What the peer got is not the file the FileStart announced: it goes again, without FileEnd.
      problem = CopyProblem(read, got == want);
      if (!problem.empty()) break;
    }
    FinishFileDataPacket(packet, static_cast<uint16_t>(got), last);
    if (last) {
      port_.SetGaugeProgress(static_cast<int32_t>(blocks_sent_));
      if (!AwaitQueueEmpty()) {
        stopped = true;
        break;
      }
    }
    if (uint64_t upto = PendingCancel()) {
      WriteControlPacket(packet, code::kTransferCancelled);
      DropCancelled(upto);
      send_remaining_ = 0;
      cancelled = last = true;
    }
    Send(packet);
    ++blocks_sent_;
  }
  bool abandoned = abandon_.exchange(false);
  CloseFile();
  if (stopped && !abandoned) {
    // The program closes in the middle of the file: the peer removes what it has of it.
    SendControlPacket(code::kTransferCancelled);
  }
  if (!problem.empty()) {
    NotSentWhole(problem);
  } else if (!cancelled && !stopped) {
    // Noted before the entry leaves the queue, so an empty queue always has its last file noted.
    if (std::optional<QueuedEntry> sent = queue_.Front()) {
      std::lock_guard lock(last_sent_mutex_);
      last_sent_ = std::move(sent);
    }
    EntryDone(nullptr);
  }
  blocks_total_ = 0;
  blocks_sent_ = 0;
}

void FileSender::EntryDone(TxAppender* tx) {
  bool empty = queue_.PopFront();
  port_.RemoveFirstListItem();
  if (!empty) return;
  if (tx) {
    tx->Append(kTransferDoneInBlock);
  } else {
    SendControlPacket(code::kTransferDone);
  }
}

std::string FileSender::CopyProblem(bool read, bool read_all) {
  if (!read) return "it could not be read";
  if (!read_all || send_file_->Size() != send_size_ || send_file_->LastWriteTime() != send_write_time_)
    return "it changed while it was sent";
  return {};
}

void FileSender::NotSentWhole(const std::string& problem) {
  std::optional<QueuedEntry> entry = queue_.Front();
  if (!entry) return;
  if (entry->serial != attempts_serial_) {
    attempts_serial_ = entry->serial;
    attempts_ = 0;
  }
  if (++attempts_ < kMaxSendAttempts) {
    // The entry stays first: its FileStart goes at the next turn, and the peer starts the file over.
    port_.AddNote("Sent again, " + problem + ": " + entry->caption);
    return;
  }
  port_.ReportNotSent("Not sent completely: " + entry->caption + " (" + problem + ").");
  // The peer holds the start of the file without its end: the next FileStart removes it, and after
  // the last entry TransferCancelled does (TransferDone would leave it open there).
  bool empty = queue_.PopFront();
  port_.RemoveFirstListItem();
  if (empty) SendControlPacket(code::kTransferCancelled);
}

std::optional<QueuedEntry> FileSender::TakeLastSentFile() {
  std::lock_guard lock(last_sent_mutex_);
  return std::exchange(last_sent_, std::nullopt);
}

void FileSender::ForgetLastSentFile() {
  std::lock_guard lock(last_sent_mutex_);
  last_sent_.reset();
}

void FileSender::CloseIfAbandoned() {
  if (abandon_.exchange(false)) CloseFile();
}

uint64_t FileSender::PendingCancel() {
  uint64_t upto = cancel_upto_.load();
  if (upto == 0) return 0;
  std::optional<QueuedEntry> front = queue_.Front();
  if (front && front->serial <= upto) return upto;
  cancel_upto_.compare_exchange_strong(upto, 0);
  return 0;
}

void FileSender::DropCancelled(uint64_t upto) {
  port_.RemoveFirstListItems(queue_.RemoveUpTo(upto));
  // A later close of the window asked for more: that one still holds.
  cancel_upto_.compare_exchange_strong(upto, 0);
}

void FileSender::SendControlPacket(uint8_t message_code) {
  Packet packet = AsPacket(packet_.get());
  WriteControlPacket(packet, message_code);
  Send(packet);
}

void FileSender::CloseFile() {
  send_file_.reset();
  file_open_.store(false);
}

bool FileSender::AwaitQueueEmpty() {
  while (port_.QueueLength() > 0) {
    if (Stopping()) return false;
    port_.Sleep(kSendPollMs);
  }
  return true;
}

int32_t FileSender::Send(std::span<const uint8_t> packet) {
  int32_t result = port_.SendPacket(packet.first(kLinkBlockSize));
  send_backlog_.store(result);
  return result;
}

}  // namespace halvex::tray
