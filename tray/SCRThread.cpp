#include "tray/SCRThread.h"

#include <utility>

namespace halvex::tray {
TSCRThread::TSCRThread(LinkContext& link, RotationTurn turn, std::atomic<uint8_t>& scr_command,
                       platform::Screen& screen, platform::Clock& clock, Synchronizer synchronize)
    : WorkerThread(clock, std::move(synchronize)),
      link_(link),
      turn_(turn),
      ScrCommand(scr_command),
      screen_(screen) {
  WakeOn(link_.Changed, waiter::kScreen);
}

TSCRThread::~TSCRThread() {
  RequestTerminate();
  Join();
}

void TSCRThread::Begin() {
  // The captures are sized once, for the screen as it is now.
  platform::ScreenSize size = screen_.Size();
  encoder_ = std::make_unique<ScreenEncoder>(size.width, size.height, ScrCommand);
  // ScrCommand starts as 15 with its owner; storing it here again could undo a command given while
  // the thread was starting.
}

uint32_t TSCRThread::Pass() {
  if (!link_.LinkUp.load()) {
    // Stopped when the link goes down. Later commands written while it stays down are left alone:
    // the link-up (status 1) stops the stream again before the peer can ask for it.
    if (link_was_up_) ScrCommand.store(scr_command::kStopped);
    link_was_up_ = false;
    link_.ScreenChunkReady.store(false);
    encoder_->DiscardChunk();
    return UntilChanged();
  }
  link_was_up_ = true;
  if (link_.ScreenChunkReady.load()) {
    if (!turn_.Held()) return UntilChanged();
    TxAppender appender(link_);
    // A chunk that does not fit behind what this block already holds waits for the next block.
    bool still = false;
    if (appender.Append(encoder_->Chunk())) {
      still = encoder_->StillFrame();
      link_.ScreenChunkReady.store(false);
      encoder_->DiscardChunk();
    }
    turn_.PassToFilesOr(turn::kSender);
    // A screen that stands still is captured again only after the loop's pause: sent back to back, its
    // empty frames cost both PCs' UI threads a capture and a frame end hundreds of times a second. The
    // rotation does not wait meanwhile: no chunk is ready. The capture comes after the pause, so the
    // frame carries what the screen shows then.
    refresh_after_pause_ = still;
    return still ? kStillScreenPauseMs : 0;
  }
  // Holding the turn without a chunk (nothing asked for one): pass it on so the rotation never stalls.
  if (turn_.Held()) turn_.PassToFilesOr(turn::kSender);
  uint8_t command = ScrCommand.load();
  // A new command (ScrCommandOwner's transitions) rings this thread's wake signal.
  if (command == scr_command::kPaused || command == scr_command::kStopped) return UntilChanged();
  if (std::exchange(refresh_after_pause_, false) && encoder_->ResumeRow() == 0)
    Synchronize([this] { encoder_->RefreshNewest(screen_); });
  encoder_->BuildChunk([this] {
    // A still frame's next capture is taken after the pause (above), not twice.
    if (encoder_->StillFrame()) return;
    Synchronize([this] { encoder_->CaptureFrame(screen_); });
  });
  link_.ScreenChunkReady.store(true);
  return 0;
}

}  // namespace halvex::tray
