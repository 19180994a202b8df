#include "tray/KlyRxThread_dispatch.h"

#include "tray/SCRThread_codec.h"

namespace halvex::tray {
namespace {

constexpr uint32_t kStopParse = 65536;

std::span<const uint8_t, kLinkMessageSize> Fixed(std::span<const uint8_t> message) {
  return message.first<kLinkMessageSize>();
}

// Runs the action of the message at `pos`; returns its length, or 0 when the walk must stop.
size_t Dispatch(LinkContext& link, const LinkRoutes& to, const Synchronizer& synchronize, uint32_t pos) {
  std::span<const uint8_t> block(link.RxBlock.get(), kRxBlockSize);
  uint8_t c = block[pos];
  if (c == code::kEndOfBlock) return 0;
  std::optional<size_t> length = MessageLength(block, pos);
  if (!length) {
    // Not a message: a sync block that arrived while linked, or the end of a block without EndOfBlock.
    if (block[0] == kSyncUp) {
      if (link.SyncUpSent.load()) link.SyncNeeded.store(false);
      link.PeerLinked.store(true);
    }
    if (block[0] == kSyncHello) {
      // The answer is asked for first, so it goes ahead of what the restart handling sends.
      link.SyncNeeded.store(true);
      if (link.PeerLinked.exchange(false)) to.session.PeerRestarted();
    }
    return 0;
  }
  if (pos == 0) link.PeerLinked.store(true);  // a message block: the peer is linked
  // Lengths come from the peer: a message that would run past the block ends the walk.
  if (pos + *length > kLinkBlockSize) return 0;
  std::span<const uint8_t> message = block.subspan(pos, *length);

  // Pixel writes, LastPixel among them, stay on this thread: a UI round trip for LastPixel cost one per
  // row of every frame, seconds a frame on a busy PC.
  if (ScreenDecoder::IsRunCode(c)) {
    to.screen.ScreenRun(message);
    return *length;
  }
  switch (c) {
    case code::kClipboardText:
      to.files.ClipboardText(DecodeClipboardText(message));
      break;
    case code::kFileStart:
    case code::kFileData:
    case code::kFileEnd:
    case code::kTransferCancelled:
      to.files.FileMessage(message);
      break;
    case code::kTransferDone:
      to.files.TransferDone();
      break;
    case code::kPeerSuspending:
      to.km.PeerSuspending();
      break;
    case code::kEdgeEvent:
      to.km.ApplyEdgeEvent(DecodeEdgeEvent(Fixed(message)));
      break;
    case code::kRemoteInput:
      to.km.ApplyRemoteInput(DecodeRemoteInput(Fixed(message)));
      break;
    case code::kPeerState:
      to.session.ApplyPeerState(DecodePeerState(Fixed(message)));
      break;
    case code::kScreenChunkHeader:
    case code::kFrameEnd:
      to.screen.ScreenMarker(message);
      break;
    case code::kCloseTransferWindow:
      synchronize([&] { to.files.CloseTransferWindow(); });
      break;
    default:
      return 0;
  }
  return *length;
}

}  // namespace

void DetectSync(LinkContext& link, const LinkRoutes& routes, const Synchronizer& synchronize) {
  std::span<const uint8_t> block(link.RxBlock.get(), kLinkBlockSize);
  if (!IsSyncBlock(block)) return;
  if (block[0] != kSyncUp && block[0] != kSyncHello) return;
  if (link.Closing.load()) return;
  // A peer that sends SyncUp has linked already; one that sends hellos links on this side's answer.
  link.PeerLinked.store(block[0] == kSyncUp);
  synchronize([&] { routes.session.LinkEstablished(); });
}

void DispatchMessageBlock(LinkContext& link, const LinkRoutes& routes, const Synchronizer& synchronize) {
  link.RxPos.store(0);
  while (link.RxPos.load() <= 65535) {
    uint32_t pos = link.RxPos.load();
    size_t length = Dispatch(link, routes, synchronize, pos);
    link.RxPos.store(length == 0 ? kStopParse : pos + static_cast<uint32_t>(length));
  }
  routes.screen.BlockDone();
}

}  // namespace halvex::tray
