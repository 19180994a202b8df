#include "tray/link.h"

#include "platform/deadline.h"

namespace halvex::tray {

Link::Link(platform::Platform& pc, LinkLibrary& library, ShowMessage show_message)
    : pc_(pc),
      library_(library),
      synchronize_([&pc](const std::function<void()>& step) { pc.ui().Synchronize(step); }),
      writer_(context_, pc.clock(), synchronize_, std::move(show_message)) {}

Link::~Link() {
  RequestTerminate();
  Join();
}

FeaturePort Link::PortFor(uint8_t turn_owner, ProgramState& program) {
  return FeaturePort{
      pc_,
      context_,
      [this](const LinkMessage& m) { return PostLinkMessage(m); },
      RotationTurn(context_, turn_owner),
      program,
      [this](const uint8_t* packet) { return library_.SendData(context_.DeviceId.load(), packet); },
      [this](const LinkMessage& m) { return TryPostLinkMessage(m); }};
}

void Link::StartThreads(const LinkRoutes& routes) {
  sender_ = std::make_unique<TKLYThread>(context_, library_, pc_.clock(), synchronize_);
  receive_ = std::make_unique<KlyRxThread>(context_, library_, routes, pc_.clock(), synchronize_);
  sender_->Start(false);
  writer_.Start(false);
  receive_->Start(/*suspended=*/true);
}

void Link::RequestTerminate() {
  if (sender_) sender_->RequestTerminate();
  writer_.RequestTerminate();
  if (receive_) receive_->RequestTerminate();
}

void Link::Join() {
  if (sender_) sender_->Join();
  writer_.Join();
  if (receive_) receive_->Join();
}

void Link::StartSync() {
  writer_.MarkSlotEmpty();
  context_.ResetTransmitAndReceive();
  context_.SyncUpSent.store(false);
  context_.SyncNeeded.store(true);
  if (receive_) receive_->Resume();
}

void Link::DeclareDown(bool keep_sync_request) {
  context_.LinkUp.store(false);
  context_.PeerLinked.store(false);
  context_.SyncUpSent.store(false);
  if (!keep_sync_request) context_.SyncNeeded.store(false);
  context_.PipImageValid.store(false);
}

// The goodbye must leave in a block before the link state is cleared, or the writer drops it; a busy PC
// can take longer than the fixed pauses for that. Bounded, so a stuck writer cannot hold the close.
void Link::AwaitGoodbyeSent(uint32_t limit_ms) {
  if (!sender_) return;
  platform::Clock& clock = pc_.clock();
  const platform::Deadline deadline(clock, limit_ms);
  while (!writer_.Idle() && !deadline.Passed()) clock.SleepPrecise(5);
  const uint64_t sent = sender_->BlocksSent();
  while (!deadline.Passed()) {
    if (sender_->BlocksSent() > sent || context_.TxFill.load() == 0) return;
    clock.SleepPrecise(5);
  }
}

void Link::AwaitTransmitQueueEmpty(uint32_t limit_ms) {
  const platform::Deadline deadline(pc_.clock(), limit_ms);
  while (library_.SendData(context_.DeviceId.load(), nullptr) > 0 && !deadline.Passed())
    pc_.clock().Sleep(10);
}

}  // namespace halvex::tray
