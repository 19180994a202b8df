// What the two link-block targets share: the block put where the library puts it and read as the
// receive thread reads it, and the session's receiver that keeps the program running.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/not_fuzzed.h"
#include "tray/KlyRxThread_dispatch.h"
#include "tray/tests/main_form_probe.h"

namespace halvex::fuzzing {

// The session's actions go to the program, except that a peer's request to close the program only
// drops the link: the program must stay up for the next input. The other ranges go to their owners.
class KeepRunning : public tray::SessionReceiver {
 public:
  explicit KeepRunning(tray::testing::TKVMFormProbe& form) : form_(form) {}
  void LinkEstablished() override { form_.LinkEstablished(); }
  void PeerRestarted() override { form_.PeerRestarted(); }
  void ApplyPeerState(const tray::PeerState& s) override {
    tray::PeerState kept = s;
    if (kept.link_control == tray::link_control::kCloseProgram)
      kept.link_control = tray::link_control::kDropLink;
    form_.ApplyPeerState(kept);
  }
  tray::LinkRoutes Routes() { return {*this, form_.screen(), form_.km(), form_.files()}; }

 private:
  tray::testing::TKVMFormProbe& form_;
};

// The block as the library delivers it (65520 bytes, the rest of the receive buffer zero), walked as
// a linked program walks it, then looked at as a program whose link is down looks at it. The block's
// bytes after the input are `rest`: a sync block is 61166 bytes of one value, far longer than inputs.
HALVEX_NOT_FUZZED inline void DeliverBlock(tray::LinkContext& link, const tray::LinkRoutes& routes,
                                           const tray::Synchronizer& sync, const uint8_t* data, size_t size,
                                           uint8_t rest = 0) {
  std::memset(link.RxBlock.get(), 0, tray::kRxBlockSize);
  std::memset(link.RxBlock.get(), rest, tray::kLinkBlockSize);
  std::memcpy(link.RxBlock.get(), data, std::min(size, tray::kLinkBlockSize));
  link.LinkUp.store(true);
  tray::DispatchMessageBlock(link, routes, sync);
  link.LinkUp.store(false);
  tray::DetectSync(link, routes, sync);
}

}  // namespace halvex::fuzzing
