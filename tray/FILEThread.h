// TFILEThread, the file and clipboard writer: at its turn it appends the clipboard text waiting to be
// sent as one ClipboardText message, then does the file side's part of the turn (FileSender: a
// header, or a whole file's data in own packets), then passes the turn to the sender.
#pragma once

#include <mutex>
#include <string>

#include "tray/link_context.h"
#include "tray/link_messages.h"
#include "tray/rotation_turn.h"
#include "tray/worker_thread.h"

namespace halvex::tray {

// The most text one ClipboardText carries: the block's 65519 bytes of messages less its 4-byte header,
// rounded down to whole UTF-16 code units.
inline constexpr size_t kMaxClipboardTextBytes = (kMaxTxFill - kClipboardHeaderSize) & ~size_t{1};
inline constexpr size_t kMaxClipboardTextUnits = kMaxClipboardTextBytes / 2;

// `text` cut to what one ClipboardText carries, never between the two halves of a surrogate pair.
std::u16string ClipboardTextThatFits(const std::u16string& text);

class TFILEThread : public WorkerThread {
 public:
  // The file side's part of the turn, with the half being filled.
  using FileTurn = std::function<void(TxAppender& tx)>;
  // The file side's pass while the link is down or the turn is another's.
  using FileIdle = std::function<void()>;
  TFILEThread(LinkContext& link, RotationTurn turn, platform::Clock& clock, Synchronizer synchronize,
              FileTurn file_turn = {}, FileIdle file_idle = {});
  ~TFILEThread() override;
  uint32_t Pass() override;

  // Queues clipboard text for the peer (sets ClipboardPending), in place of any text still waiting.
  // A text longer than one block can carry is cut (ClipboardTextThatFits).
  void SendClipboardText(const std::u16string& text);
  // The text waiting does not go.
  void WithdrawClipboardText();

 private:
  const char* ThreadName() const override { return "TFILEThread"; }
  LinkContext& link_;
  RotationTurn turn_;
  FileTurn file_turn_;
  FileIdle file_idle_;
  std::mutex pending_mutex_;  // the clipboard watcher (UI thread) hands text to this thread
  std::vector<uint8_t> pending_;
};

}  // namespace halvex::tray
