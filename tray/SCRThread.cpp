#include "tray/SCRThread.h"

namespace halvex::tray {
namespace {

// Pauses of one pass. The loop's own 10 ms is folded in; while a chunk waits for the turn the thread
// looks again every millisecond (within that bound), so a busy link is never kept waiting on it.
constexpr uint32_t kLinkDownMs = 110;
constexpr uint32_t kStoppedMs = 110;
constexpr uint32_t kPausedMs = 20;
constexpr uint32_t kTurnPollMs = 1;

}  // namespace

TSCRThread::TSCRThread(LinkContext& link, RotationTurn turn, std::atomic<uint8_t>& scr_command,
                       platform::Screen& screen, platform::Clock& clock, Synchronizer synchronize)
    : WorkerThread(clock, std::move(synchronize)),
      link_(link),
      turn_(turn),
      ScrCommand(scr_command),
      screen_(screen) {}

TSCRThread::~TSCRThread() {
  RequestTerminate();
  Join();
}

void TSCRThread::Begin() {
  // The captures are sized once, for the screen as it is now.
  platform::ScreenSize size = screen_.Size();
  encoder_ = std::make_unique<ScreenEncoder>(size.width, size.height, ScrCommand);
  ScrCommand.store(scr_command::kStopped);
}

uint32_t TSCRThread::Pass() {
  if (!link_.LinkUp.load()) {
    ScrCommand.store(scr_command::kStopped);
    link_.ScreenChunkReady.store(false);
    encoder_->DiscardChunk();
    return kLinkDownMs;
  }
  if (link_.ScreenChunkReady.load()) {
    if (!turn_.Held()) return kTurnPollMs;
    TxAppender appender(link_);
    // A chunk that does not fit behind what this block already holds waits for the next block.
    if (appender.Append(encoder_->Chunk())) {
      link_.ScreenChunkReady.store(false);
      encoder_->DiscardChunk();
    }
    turn_.PassToFilesOr(turn::kSender);
    return 0;
  }
  // Holding the turn without a chunk (nothing asked for one): pass it on so the rotation never stalls.
  if (turn_.Held()) turn_.PassToFilesOr(turn::kSender);
  uint8_t command = ScrCommand.load();
  if (command == scr_command::kPaused) return kPausedMs;
  if (command == scr_command::kStopped) return kStoppedMs;
  encoder_->BuildChunk([this] { Synchronize([this] { encoder_->CaptureFrame(screen_); }); });
  link_.ScreenChunkReady.store(true);
  return 0;
}

}  // namespace halvex::tray
