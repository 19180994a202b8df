#include "tray/SCRThread_screen.h"

namespace halvex::tray {

ScreenSharing::ScreenSharing(FeaturePort port) : port_(std::move(port)) {}

ScreenSharing::~ScreenSharing() {
  RequestTerminate();
  Join();
}

void ScreenSharing::CreateForms() {
  SCRForm.form = port_.pc.ui().CreateForm("SCRForm", "KVM PIP", {0, 0, 640, 480});
}

void ScreenSharing::StartThread() {
  Synchronizer sync = [this](const std::function<void()>& step) { port_.pc.ui().Synchronize(step); };
  thread_ = std::make_unique<TSCRThread>(port_.link, port_.turn, ScrCommand_, port_.pc.clock(), sync);
  thread_->Start(false);
}

void ScreenSharing::RequestTerminate() {
  if (thread_) thread_->RequestTerminate();
}

void ScreenSharing::Join() {
  if (thread_) thread_->Join();
}

void ScreenSharing::CloseViewer() {
  if (SCRForm.form->Visible()) SCRForm.form->Close();
}

void ScreenSharing::ShowViewerModal() {
  SCRForm.form->ShowModal();
}

void ScreenSharing::OnLinkDown() {
  port_.OnUi([this] { CloseViewer(); });
}

void ScreenSharing::ScreenRun(std::span<const uint8_t> message) {
  (void)message;  // the decoder writes the viewer's bitmap here
}

void ScreenSharing::ScreenMarker(std::span<const uint8_t> message) {
  (void)message;
}

}  // namespace halvex::tray
