// The link: the link context and the three threads that move it — the UI message writer TMEMThread,
// the sender TKLYThread and the receive thread KlyRxThread with its dispatcher. It hands each feature
// its port (post a message, its turn, the context) and runs the link-state steps the session asks for.
#pragma once

#include <memory>

#include "tray/KLYThread.h"
#include "tray/KlyRxThread.h"
#include "tray/MEMThread.h"
#include "tray/feature_port.h"
#include "tray/link_library.h"

namespace halvex::tray {

class Link {
 public:
  Link(platform::Platform& pc, LinkLibrary& library, ShowMessage show_message);
  ~Link();

  LinkContext& context() { return context_; }
  const LinkContext& context() const { return context_; }
  // Hands a 16-byte link message to the UI message writer (UI thread and receive thread).
  bool PostLinkMessage(const LinkMessage& message) { return writer_.PostLinkMessage(message); }
  bool TryPostLinkMessage(const LinkMessage& message) { return writer_.TryPostLinkMessage(message); }
  FeaturePort PortFor(uint8_t turn_owner, ProgramState& program);

  // Creates the sender, the writer and (suspended) the receive thread, which routes to `routes`.
  void StartThreads(const LinkRoutes& routes);
  // In the order sender, writer, receive.
  void RequestTerminate();
  void Join();

  // Status 1: the writer's slot empty, a new turn cycle, sync requested, the receive thread running.
  void StartSync();
  // The link flags of a dropped link; `SyncNeeded` stays when `keep_sync_request`.
  void DeclareDown(bool keep_sync_request);
  // Waits, bounded, until a just-posted goodbye has left in a block.
  void AwaitGoodbyeSent(uint32_t limit_ms);
  // Waits, at most `limit_ms`, until the library's transmit queue is empty (or the channel gone).
  void AwaitTransmitQueueEmpty(uint32_t limit_ms);

  KlyRxThread* receive_thread() { return receive_.get(); }
  TMEMThread& writer() { return writer_; }
  TKLYThread* sender() { return sender_.get(); }

 private:
  platform::Platform& pc_;
  LinkLibrary& library_;
  LinkContext context_;
  Synchronizer synchronize_;
  // The writer exists from the start so posting works before the threads run (it drops the message
  // while the link is down, as the running writer would).
  TMEMThread writer_;
  std::unique_ptr<TKLYThread> sender_;
  std::unique_ptr<KlyRxThread> receive_;
};

}  // namespace halvex::tray
