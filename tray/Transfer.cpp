#include "tray/Transfer.h"

#include "tray/Main_settings.h"
#include "tray/SCRThread.h"
#include "tray/program_state.h"

namespace halvex::tray {
namespace {

constexpr const char* kFailToOpenFile = "catch: fail to open file.";
// Posted to the file form: the file thread tells of a file it could not open without waiting.
constexpr uint32_t kOpenFailureMessage = platform::window_message::kUser + 1;
constexpr int32_t kTransferClientWidth = 288;
constexpr int32_t kTransferClientHeight = 136;

}  // namespace

FileTransfer::FileTransfer(FeaturePort port)
    : port_(std::move(port)),
      queue_(port_.link.FilesQueued),
      sender_(port_.pc.files(), queue_, *this),
      journal_(port_.pc.registry(), port_.pc.files()),
      reception_(port_.pc.files(), *this, &journal_) {}

FileTransfer::~FileTransfer() {
  RequestTerminate();
  Join();
  port_.pc.clipboard().SetOnChange({});
}

void FileTransfer::CreateFileForm() {
  FileForm.form = port_.pc.ui().CreateForm("FileForm", "File Transfer", {0, 0, 200, 100});
  FileForm.FileList = &FileForm.form->AddReportList("FileList", {0, 0, 200, 100}, {"name", "size"});
  FileForm.form->SetMessageHandler([this](const platform::WindowMessage& m, intptr_t*) {
    if (m.message != kOpenFailureMessage) return false;
    port_.pc.ui().ShowMessageBox(kFailToOpenFile, "Halvex", platform::message_box::kOk);
    return true;
  });
  // The registration itself causes one change event: it is not the user's copy.
  FileForm.ClipboardFromPeer.store(true);
  port_.pc.clipboard().SetOnChange([this] { OnClipboardChange(); });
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
  thread_ = std::make_unique<TFILEThread>(port_.link, port_.turn, port_.pc.clock(), sync,
                                          [this](TxAppender& tx) { sender_.Turn(tx); });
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

void FileTransfer::OnClipboardChange() {
  if (FileForm.ClipboardFromPeer.exchange(false)) return;
  std::u16string text;
  if (port_.pc.clipboard().GetText(&text)) SendClipboardText(text);
}

void FileTransfer::OnLinkUp() {
  // A new link starts with nothing queued; text copied while the link was down still goes.
  queue_.Clear();
  FileForm.FileList->Clear();
}

void FileTransfer::OnLinkDown() {
  sender_.Abandon();
  reception_.DiscardPartial();
  port_.OnUi([this] { CloseTransferWindowIfVisible(); });
}

void FileTransfer::ShowTransferWindow() {
  if (TransferForm.form->Visible()) return;
  notes_.clear();
  FormShow();
  TransferForm.form->Show();
}

void FileTransfer::FormShow() {
  TransferForm.ViewerWasShowing = surroundings_.viewer_showing && surroundings_.viewer_showing();
  TransferForm.Animate1->SetActive(true);
  if (surroundings_.end_pip_control) surroundings_.end_pip_control();
  if (surroundings_.enable_menu_items) surroundings_.enable_menu_items(false);
  TransferForm.SavedTrayIcon = port_.program.TrayIndex();
  port_.program.SetTrayIndex(tray_icon::kFileTransfer);
  if (surroundings_.scr_command && surroundings_.scr_command() != scr_command::kStopped)
    surroundings_.set_scr_command(scr_command::kPaused);
}

void FileTransfer::FormClose() {
  if (port_.link.FilesQueued.load() != 0) {
    sender_.RequestCancel();
  } else {
    port_.PostLinkMessage(EncodeCloseTransferWindow());
  }
  port_.program.SetTrayIndex(TransferForm.SavedTrayIcon);
  TransferForm.FileMemo->Clear();
  TransferForm.Animate1->SetActive(false);
  bool viewer_now = surroundings_.viewer_showing && surroundings_.viewer_showing();
  if (TransferForm.ViewerWasShowing && !viewer_now && surroundings_.send_pip_switch_on)
    surroundings_.send_pip_switch_on();
  if (surroundings_.enable_menu_items) surroundings_.enable_menu_items(true);
  if (surroundings_.scr_command && surroundings_.scr_command() == scr_command::kPaused)
    surroundings_.set_scr_command(scr_command::kRestart);
}

void FileTransfer::CloseTransferWindowIfVisible() {
  if (TransferForm.form->Visible()) TransferForm.form->Close();
}

void FileTransfer::ClipboardText(const ClipboardTextView& message) {
  FileForm.ClipboardFromPeer.store(true);
  if (message.kind != kClipboardKindText) return;
  std::u16string text = Utf16FromBytes(message.text);
  port_.OnUi([&] {
    // A clipboard held by another program leaves this text undelivered; the user's next copy must
    // not be taken for it.
    if (!port_.pc.clipboard().SetText(text)) FileForm.ClipboardFromPeer.store(false);
  });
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
    if (port_.link.FilesQueued.load() == 0) CloseTransferWindowIfVisible();
  });
}

void FileTransfer::CloseTransferWindow() {
  port_.OnUi([this] { CloseTransferWindowIfVisible(); });
}

void FileTransfer::ShowMemo(const std::string& first_line) {
  memo_entry_ = first_line;
  TransferForm.FileMemo->Clear();
  TransferForm.FileMemo->AppendLine(first_line);
  for (const std::string& note : notes_) TransferForm.FileMemo->AppendLine(note);
}

void FileTransfer::ShowEntry(const std::string& path, int32_t gauge_max) {
  port_.OnUi([&] {
    if (!TransferForm.form->Visible()) notes_.clear();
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
    notes_.push_back(note);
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

void FileTransfer::ClearList() {
  port_.OnUi([this] { FileForm.FileList->Clear(); });
}

void FileTransfer::ReportOpenFailure() {
  port_.pc.ui().PostWindowMessage(FileForm.form->Handle(), kOpenFailureMessage, 0, 0);
}

}  // namespace halvex::tray
