// Files and clipboard: the hidden drop-target form TFileForm with its queue FileList and the clipboard
// watcher, the file thread TFILEThread (clipboard text and files at its turn), the receive actions of
// the file messages and ClipboardText (91 and F2..F7 of the dispatcher), and the transfer window
// TTransferForm "Transfer", which shows the progress on both sides.
//
// Threads: TFILEThread at its turn (its window steps handed to the UI thread); the receive actions on
// the receive thread (window and clipboard steps handed to the UI thread); the forms, drops and the
// clipboard watcher on the UI thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tray/FILEThread.h"
#include "tray/FILEThread_clipboard.h"
#include "tray/FILEThread_send_queue.h"
#include "tray/FILEThread_sender.h"
#include "tray/Transfer_receive_notes.h"
#include "tray/Transfer_receiver.h"
#include "tray/feature_port.h"
#include "tray/link_receiver.h"

namespace halvex::tray {

// The drop target and the send queue.
struct TFileForm {
  std::unique_ptr<platform::Form> form;
  platform::ListView* FileList = nullptr;
};

// The transfer window.
struct TTransferForm {
  std::unique_ptr<platform::Form> form;
  platform::Animation* Animate1 = nullptr;
  platform::Memo* FileMemo = nullptr;
  platform::Gauge* TFSCPS = nullptr;
  bool ViewerWasShowing = false;
  int SavedTrayIcon = 0;
};

// What the transfer window changes in the other features while it is open; set by the main form.
// Every step runs on the UI thread.
struct TransferSurroundings {
  std::function<bool()> viewer_showing;
  // "KVM PIP", "KM Switch", "E&xit", "Switch Audio" and "Switch KVM".
  std::function<void(bool enabled)> enable_menu_items;
  std::function<void()> send_pip_switch_on;
  // The screen stream pauses while the window shows (not when stopped) and starts afresh after.
  std::function<void()> pause_screen;
  std::function<void()> resume_screen;
};

class FileTransfer : public FileReceiver,
                     private ReceiveWindowPort,
                     private FileSendPort,
                     private ClipboardWatcher::Port {
 public:
  explicit FileTransfer(FeaturePort port);
  ~FileTransfer() override;

  // The third and fifth of the program's forms.
  void CreateFileForm();
  void CreateTransferForm();
  void SetSurroundings(TransferSurroundings surroundings) { surroundings_ = std::move(surroundings); }
  void StartThread();
  // At the main form's creation, after the threads: the Desktop folder received files land in.
  void ReadDesktop();
  void RequestTerminate();
  void Join();

  // The drop handler of the viewer and of TMouseHide (UI thread).
  void FilesDropped(const std::vector<std::string>& paths);
  // Queues clipboard text for the peer (any thread).
  void SendClipboardText(const std::u16string& text) { thread_->SendClipboardText(text); }
  bool ClipboardFromPeer() const { return clipboard_watcher_.ClipboardFromPeer(); }
  const std::string& DesktopDir() const { return DesktopDir_; }
  const std::string& DropBaseFolder() const { return DropBaseFolder_; }
  // UI thread: while it shows, the viewer ignores the pointer and the pointer does not cross.
  bool TransferWindowVisible() const { return TransferForm.form->Visible(); }
  size_t FilesQueued() const { return port_.link.FilesQueued.load(); }

  // Whether the transfer window shows (UI thread).
  bool TransferWindowVisible() { return TransferForm.form && TransferForm.form->Visible(); }

  // Status 1: nothing queued to send.
  void OnLinkUp();
  // The link dropped: the transfer window closes, the file being received is removed (it is cut) and
  // the one being sent is closed.
  void OnLinkDown();

  // 91, F2..F7 of the dispatcher.
  void ClipboardText(const ClipboardTextView& message) override;
  void FileMessage(std::span<const uint8_t> message) override;
  void TransferDone() override;
  void CloseTransferWindow() override;
  // The peer's program started again, or its side of the link dropped and came back: what it was
  // sending will never be finished, and the file being sent to it goes again (or the last one sent,
  // when all went but the peer had not answered the end).
  void PeerRestarted();

 private:
  // The transfer window's own handlers (UI thread).
  void FormShow();
  void FormClose();
  // A close this side's user did not make (the peer's message, a link drop, a peer that started
  // again) tells the peer nothing: its window is closing already or its program is gone, and a late
  // CloseTransferWindow would close the peer's next transfer, and with it cancel that one.
  void CloseTransferWindowIfVisible();
  void ShowTransferWindow();
  void ShowMemo(const std::string& first_line);

  // ReceiveWindowPort: the receive thread's window steps.
  void ShowEntry(const std::string& path, int32_t gauge_max) override;
  void AdvanceGauge() override;
  void AddNote(const std::string& note) override;
  void CloseWindow() override {
    port_.OnUi([this] { CloseTransferWindowIfVisible(); });
  }

  // FileSendPort: the file thread's library calls and window steps.
  int32_t SendPacket(std::span<const uint8_t> packet) override { return port_.send_packet(packet.data()); }
  int32_t QueueLength() override { return port_.send_packet(nullptr); }
  void Sleep(uint32_t milliseconds) override { port_.pc.clock().Sleep(milliseconds); }
  bool MustStop() override { return thread_ && thread_->Terminated(); }
  void ShowSending(const std::string& path, int32_t progress) override;
  void SetGauge(int32_t max_value, int32_t progress) override;
  void SetGaugeProgress(int32_t progress) override;
  void RemoveFirstListItem() override;
  void RemoveFirstListItems(size_t count) override;
  void ReportOpenFailure() override;
  void ReportNotSent(const std::string& text) override { TellLater(text); }

  // ClipboardWatcher::Port (UI thread).
  void QueueText(const std::u16string& text) override;
  void WithdrawText() override;
  void Tell(const std::string& text) override { TellLater(text); }

  // A box for the user, shown by the UI thread once the caller has gone on (any thread).
  void TellLater(const std::string& text);
  // On the UI thread: what waits to be told, in one box.
  void ShowNotices();

  FeaturePort port_;
  TransferSurroundings surroundings_;
  bool tell_peer_on_close_ = true;  // UI thread
  uint32_t cut_copy_told_ = 0;      // the clipboard's sequence number of the last copy told as cut
  TFileForm FileForm;
  TTransferForm TransferForm;
  std::string DesktopDir_;
  std::string DropBaseFolder_;
  // What the memo says under the current entry: what did not arrive (UI thread).
  ReceiveNotes notes_;
  std::string memo_entry_;
  // Handed to the UI thread's box.
  std::mutex notices_mutex_;
  std::vector<std::string> notices_;
  SendQueue queue_;
  FileSender sender_;
  ReceiveJournal journal_;
  ClipboardWatcher clipboard_watcher_;
  FileReception reception_;
  std::unique_ptr<TFILEThread> thread_;
};

}  // namespace halvex::tray
