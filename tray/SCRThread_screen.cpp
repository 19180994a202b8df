#include "tray/SCRThread_screen.h"

namespace halvex::tray {

ScreenSharing::ScreenSharing(FeaturePort port)
    : port_(std::move(port)), SCRForm(port_), ScrCommand_(port_.link.Changed) {}

ScreenSharing::~ScreenSharing() {
  RequestTerminate();
  Join();
}

void ScreenSharing::CreateForms() {
  SCRForm.FormCreate();
}

void ScreenSharing::StartThread() {
  Synchronizer sync = [this](const std::function<void()>& step) { port_.pc.ui().Synchronize(step); };
  thread_ = std::make_unique<TSCRThread>(port_.link, port_.turn, ScrCommand_.Byte(), port_.pc.screen(),
                                         port_.pc.clock(), sync);
  thread_->Start(false);
}

void ScreenSharing::RequestTerminate() {
  if (thread_) thread_->RequestTerminate();
}

void ScreenSharing::Join() {
  if (thread_) thread_->Join();
}

void ScreenSharing::CloseViewer() {
  if (SCRForm.form().Visible()) SCRForm.form().Close();
}

void ScreenSharing::ShowViewerModal() {
  SCRForm.form().ShowModal();
}

void ScreenSharing::OnLinkDown() {
  port_.OnUi([this] { CloseViewer(); });
}

// A program that started again streams nothing until asked, and the cable may show no link drop that
// would close the viewer: the viewer stays and asks as "KVM PIP" did. The ask goes behind the sync
// answer, so a new program is linked when it reads it.
void ScreenSharing::PeerRestarted() {
  bool viewing = false;
  port_.OnUi([&] { viewing = ViewerVisible(); });
  if (viewing) port_.PostLinkMessage(messages::OpenPip());
}

// Receive thread: pixels go straight into the viewer's bitmap (see image_bitmap.h for the sharing).
void ScreenSharing::ScreenRun(std::span<const uint8_t> message) {
  decoder_.ApplyRun(message, port_.link.PipImageValid.load(), SCRForm.image().Bitmap());
}

// Receive thread. A header of the size shown and a frame end need nothing of the UI thread (a round
// trip for each cost the stream a UI turn per block); only a new size resizes the bitmap there, while
// this thread waits. Painting happens at the block's end.
void ScreenSharing::ScreenMarker(std::span<const uint8_t> message) {
  platform::ImageBitmap& bitmap = SCRForm.image().Bitmap();
  const bool valid = port_.link.PipImageValid.load();
  if (message[0] == screen_code::kFrameEnd) {
    const bool changed = decoder_.TakeFrameChanged();
    if (valid) {
      frames_shown_.fetch_add(1);
      if (changed) changed_frames_shown_.fetch_add(1);
    }
    return;
  }
  if (ScreenDecoder::KeepsSize(message, valid, bitmap)) {
    decoder_.ApplyHeaderOfSameSize();
    return;
  }
  port_.OnUi([&] {
    if (decoder_.ApplyScreenMarker(message, port_.link.PipImageValid, bitmap) && decoder_.TakeChanged())
      SCRForm.image().Repaint();
  });
}

// Receive thread, after each block: the rows that changed are painted, the block's rows together. So
// the last chunk before a pause or a stop shows as well, though no frame end follows it.
void ScreenSharing::BlockDone() {
  if (auto rows = decoder_.TakeDirtyRows())
    SCRForm.image().RepaintRows(rows->first, rows->second - rows->first);
}

}  // namespace halvex::tray
