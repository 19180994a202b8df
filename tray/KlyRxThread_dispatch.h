// Reading one received link block: sync detection while the link is down, the message walk while it
// is up. Messages are read in place in the receive buffer.
#pragma once

#include "tray/link_context.h"
#include "tray/link_receiver.h"
#include "tray/worker_thread.h"

namespace halvex::tray {

// Link down: runs LinkEstablished on the UI thread when the block is a sync block of 0x75 or 0x13.
void DetectSync(LinkContext& link, const LinkRoutes& routes, const Synchronizer& synchronize);

// Link up: walks the messages of the block in RxBlock from offset 0 and runs their actions. The walk
// ends at EndOfBlock, at a code outside the table (where byte 0 of a sync block adjusts SyncNeeded, and
// a hello tells the session the peer restarted), and at a message whose declared length would run past
// the block.
// Code ranges: A0..DF and the markers E0, ED, EE to the screen; 91, F2..F7 to the files; FB..FD to
// keyboard/mouse sharing; FF to the session.
void DispatchMessageBlock(LinkContext& link, const LinkRoutes& routes, const Synchronizer& synchronize);

// One receiver for every range.
inline void DetectSync(LinkContext& link, LinkReceiver& receiver, const Synchronizer& synchronize) {
  DetectSync(link, receiver.Routes(), synchronize);
}
inline void DispatchMessageBlock(LinkContext& link, LinkReceiver& receiver, const Synchronizer& synchronize) {
  DispatchMessageBlock(link, receiver.Routes(), synchronize);
}

}  // namespace halvex::tray
