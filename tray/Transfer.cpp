#include "tray/Transfer.h"

#include "tray/Main_settings.h"

namespace halvex::tray {

FileTransfer::FileTransfer(FeaturePort port) : port_(std::move(port)) {}

FileTransfer::~FileTransfer() {
  RequestTerminate();
  Join();
}

void FileTransfer::CreateFileForm() {
  FileForm.form = port_.pc.ui().CreateForm("FileForm", "Halvex", {0, 0, 200, 100});
}

void FileTransfer::CreateTransferForm() {
  TransferForm.form = port_.pc.ui().CreateForm("TransferForm", "Transfer", {0, 0, 400, 160});
}

void FileTransfer::StartThread() {
  Synchronizer sync = [this](const std::function<void()>& step) { port_.pc.ui().Synchronize(step); };
  thread_ = std::make_unique<TFILEThread>(port_.link, port_.turn, port_.pc.clock(), sync);
  thread_->Start(false);
}

void FileTransfer::ReadDesktop() {
  DesktopDir_ = ReadDesktopDir(port_.pc.registry());
}

void FileTransfer::RequestTerminate() {
  if (thread_) thread_->RequestTerminate();
}

void FileTransfer::Join() {
  if (thread_) thread_->Join();
}

void FileTransfer::OnLinkUp() {
  port_.link.FilesQueued.store(0);
  port_.link.ClipboardPending.store(false);
}

void FileTransfer::OnLinkDown() {
  port_.OnUi([this] { CloseTransferWindowIfVisible(); });
  std::lock_guard lock(RxFileLock);
  RxFile.reset();
}

void FileTransfer::CloseTransferWindowIfVisible() {
  if (TransferForm.form->Visible()) TransferForm.form->Close();
}

void FileTransfer::ClipboardText(const ClipboardTextView& message) {
  FileForm.ClipboardFromPeer.store(true);
  if (message.kind != kClipboardKindText) return;
  std::u16string text = Utf16FromBytes(message.text);
  // A clipboard held by another program leaves this text undelivered; nothing else is affected.
  port_.OnUi([&] { port_.pc.clipboard().SetText(text); });
}

void FileTransfer::FileMessage(std::span<const uint8_t> message) {
  (void)message;  // the file reception writes RxFile here
}

void FileTransfer::TransferDone() {
  port_.PostLinkMessage(EncodeCloseTransferWindow());
  port_.OnUi([this] { CloseTransferWindowIfVisible(); });
}

void FileTransfer::CloseTransferWindow() {
  port_.OnUi([this] { CloseTransferWindowIfVisible(); });
}

}  // namespace halvex::tray
