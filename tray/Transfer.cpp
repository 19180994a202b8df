#include "tray/Transfer.h"

#include <utility>

#include "tray/Main_settings.h"
#include "tray/SCRThread.h"
#include "tray/program_state.h"

namespace halvex::tray {
namespace {

constexpr const char* kFailToOpenFile = "catch: fail to open file.";
// Posted to the file form: the file thread tells of a file it could not open without waiting.
constexpr uint32_t kOpenFailureMessage = platform::window_message::kUser + 1;
// Posted to the file form: something to tell the user (a file that did not go whole, a copy).
constexpr uint32_t kNoticeMessage = platform::window_message::kUser + 2;
constexpr int32_t kTransferClientWidth = 288;
constexpr int32_t kTransferClientHeight = 136;

}  // namespace

FileTransfer::FileTransfer(FeaturePort port)
    : port_(std::move(port)),
      queue_(port_.link.FilesQueued),
      sender_(port_.pc.files(), queue_, *this),
      journal_(port_.pc.registry(), port_.pc.files()),
      clipboard_watcher_(port_.pc.clipboard(), port_.pc.ui(), *this),
      reception_(port_.pc.files(), *this, &journal_) {}

FileTransfer::~FileTransfer() {
  RequestTerminate();
  Join();
  clipboard_watcher_.Stop();
}

void FileTransfer::CreateFileForm() {
  FileForm.form = port_.pc.ui().CreateForm("FileForm", "File Transfer", {0, 0, 200, 100});
  FileForm.FileList = &FileForm.form->AddReportList("FileList", {0, 0, 200, 100}, {"name", "size"});
  FileForm.form->SetMessageHandler([this](const platform::WindowMessage& m, intptr_t*) {
    if (m.message == kNoticeMessage) {
      ShowNotices();
      return true;
    }
    if (m.message != kOpenFailureMessage) return false;
    port_.pc.ui().ShowMessageBox(kFailToOpenFile, "Halvex", platform::message_box::kOk);
    return true;
  });
  clipboard_watcher_.Start();
}

void FileTransfer::CreateTransferForm() {
  TransferForm.form = port_.pc.ui().CreateForm("Transfer", "Transfer", {0, 0, 300, 170});
  platform::Form& form = *TransferForm.form;
  form.SetCloseButtonOnly();
  form.SetClientSize(kTransferClientWidth, kTransferClientHeight);
  form.SetCentred(true);
  TransferForm.Animate1 = &form.AddFileCopyAnimation("Animate1", {8, 4, 272, 60});
  platform::MemoLook borderless;
  borderless.border = false;
  TransferForm.FileMemo = &form.AddMemo("FileMemo", {8, 70, 272, 30}, borderless);
  TransferForm.TFSCPS = &form.AddGauge("TFSCPS", {8, 106, 272, 22});
  TransferForm.TFSCPS->SetMaxValue(100);
  TransferForm.TFSCPS->SetProgress(0);
  TransferForm.ViewerWasShowing = false;
  form.SetOnClose([this] { FormClose(); });
}

void FileTransfer::StartThread() {
  Synchronizer sync = [this](const std::function<void()>& step) { port_.pc.ui().Synchronize(step); };
  thread_ = std::make_unique<TFILEThread>(
      port_.link, port_.turn, port_.pc.clock(), sync, [this](TxAppender& tx) { sender_.Turn(tx); },
      [this] { sender_.Idle(); });
  thread_->Start(false);
}

void FileTransfer::ReadDesktop() {
  DesktopDir_ = ReadDesktopDir(port_.pc.registry());
  reception_.SetDesktopDir(DesktopDir_);
  // A file the last run was still receiving when it ended without a close was cut short.
  journal_.RemoveLeftover(DesktopDir_);
}

void FileTransfer::RequestTerminate() {
  if (thread_) thread_->RequestTerminate();
}

void FileTransfer::Join() {
  if (thread_) thread_->Join();
  // A file still arriving when the program ends is cut: it is removed.
  reception_.DiscardPartial();
}

void FileTransfer::FilesDropped(const std::vector<std::string>& paths) {
  if (TransferForm.form->Visible()) return;
  DropPlan plan = PlanDrop(port_.pc.files(), paths);
  if (!plan.base_folder.empty()) DropBaseFolder_ = plan.base_folder;
  for (const QueuedEntry& entry : plan.entries) FileForm.FileList->AddItem(entry.caption);
  queue_.Append(plan.entries);
  if (!plan.refused.empty())
    port_.pc.ui().ShowMessageBox(DropRefusalMessage(plan.refused), "Halvex", platform::message_box::kOk);
  if (!plan.entries.empty()) ShowTransferWindow();
}

void FileTransfer::QueueText(const std::u16string& text) {
  if (!thread_) return;
  std::u16string fitting = ClipboardTextThatFits(text);
  // Told once per copy: a copy read again at link-up is the same one.
  uint32_t copy = port_.pc.clipboard().SequenceNumber();
  if (fitting.size() < text.size() && std::exchange(cut_copy_told_, copy) != copy)
    TellLater("The copied text is too long to send whole: only its first " + std::to_string(fitting.size()) +
              " characters went to the other PC.");
  thread_->SendClipboardText(fitting);
}

void FileTransfer::WithdrawText() {
  if (thread_) thread_->WithdrawClipboardText();
}

void FileTransfer::OnLinkUp() {
  // A new link starts with nothing queued; text copied while the link was down goes if it is still on
  // the clipboard.
  queue_.Clear();
  port_.OnUi([this] {
    FileForm.FileList->Clear();
    clipboard_watcher_.OnLinkUp(port_.link.ClipboardPending.load());
  });
}

void FileTransfer::OnLinkDown() {
  sender_.Abandon();
  port_.link.Changed.Ring(
      waiter::Bit(waiter::kFiles));  // the file thread closes the file now, not when the link is back
  reception_.DiscardPartial();
  port_.OnUi([this] { CloseTransferWindowIfVisible(); });
}

void FileTransfer::ShowTransferWindow() {
  if (TransferForm.form->Visible()) return;
  notes_.Clear();
  FormShow();
  TransferForm.form->Show();
}

void FileTransfer::FormShow() {
  TransferForm.ViewerWasShowing = surroundings_.viewer_showing && surroundings_.viewer_showing();
  TransferForm.Animate1->SetActive(true);
  port_.program.SetPipControl(false);  // keystrokes stay on this PC
  if (surroundings_.enable_menu_items) surroundings_.enable_menu_items(false);
  TransferForm.SavedTrayIcon = port_.program.TrayIndex();
  port_.program.SetTrayIndex(tray_icon::kFileTransfer);
  if (surroundings_.pause_screen) surroundings_.pause_screen();
}

void FileTransfer::FormClose() {
  sender_.ForgetLastSentFile();
  if (port_.link.FilesQueued.load() != 0) {
    sender_.RequestCancel();
  } else if (tell_peer_on_close_) {
    port_.PostLinkMessage(EncodeCloseTransferWindow());
  }
  port_.program.SetTrayIndex(TransferForm.SavedTrayIcon);
  TransferForm.FileMemo->Clear();
  TransferForm.Animate1->SetActive(false);
  bool viewer_now = surroundings_.viewer_showing && surroundings_.viewer_showing();
  if (TransferForm.ViewerWasShowing && !viewer_now && surroundings_.send_pip_switch_on)
    surroundings_.send_pip_switch_on();
  if (surroundings_.enable_menu_items) surroundings_.enable_menu_items(true);
  if (surroundings_.resume_screen) surroundings_.resume_screen();
}

void FileTransfer::CloseTransferWindowIfVisible() {
  if (!TransferForm.form->Visible()) return;
  tell_peer_on_close_ = false;
  TransferForm.form->Close();
  tell_peer_on_close_ = true;
}

void FileTransfer::ClipboardText(const ClipboardTextView& message) {
  // Another kind is not for this clipboard; it changes nothing, so the next copy is the user's.
  if (message.kind != kClipboardKindText) return;
  std::u16string text = Utf16FromBytes(message.text);
  port_.OnUi([&] { clipboard_watcher_.SetFromPeer(text); });
}

void FileTransfer::FileMessage(std::span<const uint8_t> message) {
  switch (message[0]) {
    case code::kFileStart:
      reception_.FileStart(message);
      break;
    case code::kFileData:
      reception_.FileData(message);
      break;
    case code::kFileEnd:
      reception_.FileEnd();
      break;
    case code::kTransferCancelled:
      reception_.TransferCancelled();
      break;
    default:
      break;
  }
}

void FileTransfer::TransferDone() {
  port_.PostLinkMessage(EncodeCloseTransferWindow());
  port_.OnUi([this] { CloseTransferWindowIfVisible(); });
}

void FileTransfer::PeerRestarted() {
  // What came in from the old program is over: a file still open is cut, and the receiving window
  // closes as at a link drop, also between two files of a tree, where nothing is open. A window
  // with entries of this side still queued is its sending window: those go on to the new program.
  reception_.DiscardPartial();
  // The peer (a new program, or one whose side of the link dropped while this side's stayed up) has
  // removed what it had of the file being sent, and takes nothing until this side's sync answer,
  // which waits behind the file's data: the file stops and goes again from its FileStart.
  sender_.Abandon();
  port_.OnUi([this] {
    if (port_.link.FilesQueued.load() != 0) return;
    // Everything went but the peer never answered the end: the last file may have gone while the
    // peer's side was down, taking nothing. Closed as done, the window would say it arrived.
    if (TransferForm.form->Visible()) {
      if (std::optional<QueuedEntry> again = sender_.TakeLastSentFile()) {
        FileForm.FileList->AddItem(again->caption);
        queue_.Append({*again});
        return;
      }
    }
    CloseTransferWindowIfVisible();
  });
}

void FileTransfer::CloseTransferWindow() {
  port_.OnUi([this] { CloseTransferWindowIfVisible(); });
}

void FileTransfer::ShowMemo(const std::string& first_line) {
  memo_entry_ = first_line;
  TransferForm.FileMemo->Clear();
  for (const std::string& line : notes_.Lines(first_line)) TransferForm.FileMemo->AppendLine(line);
}

void FileTransfer::ShowEntry(const std::string& path, int32_t gauge_max) {
  port_.OnUi([&] {
    if (!TransferForm.form->Visible()) notes_.Clear();
    ShowMemo(path);
    TransferForm.TFSCPS->SetMaxValue(gauge_max);
    TransferForm.TFSCPS->SetProgress(0);
    ShowTransferWindow();
  });
}

void FileTransfer::AdvanceGauge() {
  port_.OnUi([this] { TransferForm.TFSCPS->SetProgress(TransferForm.TFSCPS->Progress() + 1); });
}

void FileTransfer::AddNote(const std::string& note) {
  port_.OnUi([&] {
    notes_.Add(note);
    ShowMemo(memo_entry_);
  });
}

void FileTransfer::ShowSending(const std::string& path, int32_t progress) {
  port_.OnUi([&] {
    ShowMemo(path);
    TransferForm.TFSCPS->SetProgress(progress);
  });
}

void FileTransfer::SetGauge(int32_t max_value, int32_t progress) {
  port_.OnUi([&] {
    TransferForm.TFSCPS->SetMaxValue(max_value);
    TransferForm.TFSCPS->SetProgress(progress);
  });
}

void FileTransfer::SetGaugeProgress(int32_t progress) {
  port_.OnUi([&] { TransferForm.TFSCPS->SetProgress(progress); });
}

void FileTransfer::RemoveFirstListItem() {
  port_.OnUi([this] { FileForm.FileList->DeleteItem(0); });
}

void FileTransfer::RemoveFirstListItems(size_t count) {
  port_.OnUi([this, count] {
    if (count >= FileForm.FileList->Count()) {
      FileForm.FileList->Clear();
      return;
    }
    for (size_t i = 0; i < count; ++i) FileForm.FileList->DeleteItem(0);
  });
}

void FileTransfer::TellLater(const std::string& text) {
  {
    std::lock_guard lock(notices_mutex_);
    notices_.push_back(text);
  }
  port_.pc.ui().PostWindowMessage(FileForm.form->Handle(), kNoticeMessage, 0, 0);
}

void FileTransfer::ShowNotices() {
  std::string text;
  {
    std::lock_guard lock(notices_mutex_);
    for (const std::string& line : notices_) text += (text.empty() ? "" : "\n") + line;
    notices_.clear();
  }
  if (!text.empty()) port_.pc.ui().ShowMessageBox(text, "Halvex", platform::message_box::kOk);
}

void FileTransfer::ReportOpenFailure() {
  port_.pc.ui().PostWindowMessage(FileForm.form->Handle(), kOpenFailureMessage, 0, 0);
}

}  // namespace halvex::tray
