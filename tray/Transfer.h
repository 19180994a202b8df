// Files and clipboard: the hidden drop-target form TFileForm with the clipboard watcher's state, the
// file thread TFILEThread (clipboard text and files at its turn), the receive actions of the file
// messages and ClipboardText (91 and F2..F7 of the dispatcher), and the transfer window TTransferForm.
//
// Threads: TFILEThread at its turn; the receive actions on the receive thread (window and clipboard
// steps handed to the UI thread); the forms on the UI thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "tray/FILEThread.h"
#include "tray/feature_port.h"
#include "tray/link_receiver.h"

namespace halvex::tray {

// The drop target and the clipboard watcher's state.
struct TFileForm {
  std::unique_ptr<platform::Form> form;
  std::atomic<bool> ClipboardFromPeer{false};
};

struct TTransferForm {
  std::unique_ptr<platform::Form> form;
};

class FileTransfer : public FileReceiver {
 public:
  explicit FileTransfer(FeaturePort port);
  ~FileTransfer() override;

  // The third and fifth of the program's forms.
  void CreateFileForm();
  void CreateTransferForm();
  void StartThread();
  // At the main form's creation, after the threads: the Desktop folder received files land in.
  void ReadDesktop();
  void RequestTerminate();
  void Join();

  // Queues clipboard text for the peer (any thread).
  void SendClipboardText(const std::u16string& text) { thread_->SendClipboardText(text); }
  bool ClipboardFromPeer() const { return FileForm.ClipboardFromPeer.load(); }
  const std::string& DesktopDir() const { return DesktopDir_; }

  // Whether the transfer window shows (UI thread).
  bool TransferWindowVisible() { return TransferForm.form && TransferForm.form->Visible(); }

  // Status 1: nothing queued to send.
  void OnLinkUp();
  // The link dropped: the transfer window closes, the files being sent and received are closed.
  void OnLinkDown();

  // 91, F2..F7 of the dispatcher.
  void ClipboardText(const ClipboardTextView& message) override;
  void FileMessage(std::span<const uint8_t> message) override;
  void TransferDone() override;
  void CloseTransferWindow() override;

 private:
  void CloseTransferWindowIfVisible();

  FeaturePort port_;
  TFileForm FileForm;
  TTransferForm TransferForm;
  std::unique_ptr<TFILEThread> thread_;
  std::string DesktopDir_;
  // Receive state. RxFile is opened and written by the receive thread and closed also by the UI
  // thread's teardown: under RxFileLock.
  std::string RxPath;
  std::unique_ptr<platform::File> RxFile;
  std::mutex RxFileLock;
  // The size announced by the last FileStart (for the transfer window).
  std::atomic<uint32_t> FileSize{0};
};

}  // namespace halvex::tray
