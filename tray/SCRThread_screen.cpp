#include "tray/SCRThread_screen.h"

namespace halvex::tray {

ScreenSharing::ScreenSharing(FeaturePort port) : port_(std::move(port)), SCRForm(port_) {}

ScreenSharing::~ScreenSharing() {
  RequestTerminate();
  Join();
}

void ScreenSharing::CreateForms() {
  SCRForm.FormCreate();
}

void ScreenSharing::StartThread() {
  Synchronizer sync = [this](const std::function<void()>& step) { port_.pc.ui().Synchronize(step); };
  thread_ = std::make_unique<TSCRThread>(port_.link, port_.turn, ScrCommand_, port_.pc.screen(),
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

// UI thread, while the receive thread waits: the header resizes the bitmap, the frame end repaints.
void ScreenSharing::ScreenMarker(std::span<const uint8_t> message) {
  if (decoder_.ApplyScreenMarker(message, port_.link.PipImageValid, SCRForm.image().Bitmap())) {
    if (decoder_.TakeChanged()) SCRForm.image().Repaint();
    if (message[0] == screen_code::kFrameEnd) frames_shown_.fetch_add(1);
  }
}

}  // namespace halvex::tray
