#include "tray/Main.h"

#include <utility>

#include "tray/Main_form_resource.h"

namespace halvex::tray {

TKVMForm::TKVMForm(platform::Platform& pc, LinkLibrary& library)
    : pc_(pc),
      library_(library),
      program_([this](int index) { OnUi([this, index] { tray_->SetImageIndex(index); }); }),
      link_(pc, library, [this](const std::string& text) { ShowMessage(text); }),
      screen_(link_.PortFor(turn::kScreen, program_)),
      files_(link_.PortFor(turn::kFiles, program_)),
      km_(link_.PortFor(turn::kNone, program_)) {
  BuildComponents();
  screen_.CreateForms();
  files_.CreateFileForm();
  km_.CreateMouseHide();
  files_.CreateTransferForm();
  km_.CreateRemoteForm();
  WireFeatures();
}

void TKVMForm::WireFeatures() {
  km_.Connect(drive_, [this] { return files_.TransferWindowVisible(); });
  screen_.SetViewerHooks({
      [this] { return files_.TransferWindowVisible(); },
      [this] { SendPipSwitch(true); },
  });
  files_.SetSurroundings({
      [this] { return screen_.ViewerVisible(); },
      [this](bool enabled) {
        if (!enabled) {
          for (platform::MenuItem* item : {nPIP, nKMS, nExit, SW_A, SW_KVM}) item->SetEnabled(false);
          return;
        }
        // Back to what the program's state allows: a link dropped while the window showed leaves
        // "KVM PIP" off, a cable gone leaves the drive's items off.
        bool drive_open = drive_.DriveHandle != nullptr;
        nPIP->SetEnabled(link().LinkUp.load());
        nKMS->SetEnabled(drive_open || (link().LinkUp.load() && !drive_.RightsMissing.load()));
        SW_A->SetEnabled(drive_open);
        SW_KVM->SetEnabled(drive_open);
        nExit->SetEnabled(true);
      },
      [this] { SendPipSwitch(true); },
      [this] { screen_.PauseForTransfer(); },
      [this] { screen_.ResumeAfterTransfer(); },
  });
  auto dropped = [this](const std::vector<std::string>& paths) { files_.FilesDropped(paths); };
  screen_.SetOnFilesDropped(dropped);
  km_.SetOnFilesDropped(dropped);
}

TKVMForm::~TKVMForm() {
  // Whatever way the program ends (close, restart, a test), the threads stop before the state they
  // reference goes.
  StopThreads();
  JoinThreads();
  // A restart ends the loop without the close steps; the channel goes as with the library's unload.
  ForgetCable();
}

void TKVMForm::StopThreads() {
  screen_.RequestTerminate();
  files_.RequestTerminate();
  link_.RequestTerminate();
}

void TKVMForm::JoinThreads() {
  screen_.Join();
  files_.Join();
  link_.Join();
}

void TKVMForm::ForgetCable() {
  if (open_channel_ != 0) library_.Close8317(std::exchange(open_channel_, 0));
}

void TKVMForm::BuildComponents() {
  using namespace kvm_form;
  form_ = pc_.ui().CreateForm(kName, kCaption, {0, 0, 494, 308});
  form_->SetStyle(Style());
  form_->AddImage(kImage1.name, kImage1.bounds, kImage1Picture, /*stretch=*/true);
  form_->AddImage(kImage2.name, kImage2.bounds, kImage2Picture, /*stretch=*/true);
  for (size_t i = 0; i < kLabels.size(); ++i) {
    labels_[i] = &form_->AddLabel(kLabels[i].name, kLabels[i].bounds, kLabelText);
  }
  platform::Button& get_fw = form_->AddButton(kGetFW.name, kGetFW.bounds, kGetFWCaption);
  get_fw.SetGlyph(kGetFWGlyph);
  get_fw.SetOnClick([this] { GetFWClick(); });
  form_->SetMessageHandler(
      [this](const platform::WindowMessage& m, intptr_t* result) { return HandleMessage(m, result); });
  form_->SetOnClose([this] { FormClose(); });

  tray_ = pc_.ui().CreateTrayIcon(kTrayHint);
  tray_->SetImages(kTrayImageList);
  SW_KVM = &tray_->AddMenuItem("SW_KVM", "Switch KVM");
  SW_A = &tray_->AddMenuItem("SW_A", "Switch Audio");
  SW_KVMA = &tray_->AddMenuItem("SW_KVMA", "Switch KVM only");
  nPIP = &tray_->AddMenuItem("nPIP", "KVM PIP");
  nKMS = &tray_->AddMenuItem("nKMS", "KM Switch");
  nExit = &tray_->AddMenuItem("nExit", "E&xit");
  SW_KVM->SetImageIndex(menu_image::kSwitchKvm);
  SW_A->SetImageIndex(menu_image::kSwitchAudio);
  SW_KVMA->SetImageIndex(menu_image::kSwitchKvm);
  nPIP->SetImageIndex(menu_image::kKvmPip);
  nKMS->SetImageIndex(menu_image::kKmSwitch);
  nExit->SetImageIndex(menu_image::kNone);
  for (platform::MenuItem* item : {SW_KVM, SW_A, SW_KVMA, nPIP, nKMS}) item->SetEnabled(false);
  SW_KVMA->SetVisible(false);
  nExit->SetEnabled(true);
  SW_KVM->SetOnClick([this] { SW_KVMClick(); });
  SW_A->SetOnClick([this] { SW_AClick(); });
  SW_KVMA->SetOnClick([this] { SW_KVMAClick(); });
  nPIP->SetOnClick([this] { nPIPClick(); });
  nKMS->SetOnClick([this] { nKMSClick(); });
  nExit->SetOnClick([this] { nExitClick(); });
  tray_->SetOnClick([this] { SCRTrayIconClick(); });
  tray_->SetOnDoubleClick([this] { SCRTrayIconDblClick(); });
  tray_->SetImageIndex(tray_icon::kNoCable);
  tray_->SetVisible(true);
}

PersistedSettings TKVMForm::Settings() const {
  const platform::Bounds viewer = screen_.Placement();
  return {program_.Mode.load(), viewer.left, viewer.top, viewer.width, viewer.height};
}

void TKVMForm::FormCreate() {
  WriteDirectDrawValues(pc_.registry());
  km_.Start();

  platform::ScreenMetrics screen = pc_.input().Screen();
  PersistedSettings s = LoadSettings(pc_.registry(), DefaultSettings(screen.width, screen.height));
  program_.Mode.store(s.Mode);
  screen_.SetPlacement({s.PIPX, s.PIPY, s.PIPW, s.PIPH});

  MenuSettings menu = ReadMenuSettings(pc_.ini(), IniPathFor(pc_.process().ExecutablePath()));
  SW_KVM->SetVisible(menu.SwitchKvm);
  SW_A->SetVisible(menu.SwitchAudio);
  nPIP->SetVisible(menu.KvmPip);
  nKMS->SetVisible(menu.KmSwitch);
  TrayIconSwitch = menu.TrayIconSwitch;
  PipSwitchOff = menu.PipSwitchOff;

  link().LinkUp.store(false);
  link().SyncNeeded.store(false);
  link().PipImageValid.store(false);
  link().ResetTransmitAndReceive();

  // Thread order: screen, file, sender, UI message writer, then the receive thread (suspended).
  screen_.StartThread();
  files_.StartThread();
  link_.StartThreads(Routes());

  files_.ReadDesktop();
  // A Modern Standby PC tells only the windows that ask that it sleeps.
  suspend_resume_ = pc_.ui().RegisterSuspendResumeNotification(form_->Handle());
  ShowIconHintOnce();
  created_ = true;
  // Locking the session, Ctrl+Alt+Del, a UAC prompt or another user end what is forwarded.
  pc_.ui().WatchSessionChanges(form_->Handle());
  library_.RegistryDeviceNotify(form_->Handle(), library_message::kArrival, library_message::kRemoval,
                                library_message::kStatus);
}

void TKVMForm::FormClose() {
  if (closed_) return;
  closed_ = true;
  SaveSettings(pc_.registry(), Settings());
  link().Closing.store(true);
  bool said_goodbye = link().LinkUp.load();
  if (said_goodbye) PostLinkMessage(messages::Goodbye());
  // The hooks go before the goodbye wait, so system input never waits on a program that is ending.
  km_.ReleaseForwardedInput();
  km_.RemoveInputHooks();
  if (said_goodbye) link_.AwaitGoodbyeSent(kGoodbyeDrainMs);
  DropLinkState(LinkDrop::kClosing);
  StopThreads();
  // The last reports (the release of what was forwarded) go before the drive closes.
  km_.FlushReports(kReportFlushMs);
  drive_.Close();
  // Closing the channel drops what it still holds: let the goodbye reach the cable first.
  if (said_goodbye && open_channel_ != 0) link_.AwaitTransmitQueueEmpty(kGoodbyeDrainMs);
  ForgetCable();
  pc_.ui().Quit(0);
}

void TKVMForm::DropLinkState(LinkDrop why) {
  // The program that is ending leaves its menu alone.
  if (why != LinkDrop::kClosing) OnUi([this] { nPIP->SetEnabled(false); });
  // Sharing stops at once, so nothing is forwarded while the link goes.
  km_.LinkDropping();
  // The pauses let the workers see the link down before the windows close.
  pc_.clock().Sleep(100);
  // A peer that drops the link keeps this side's sync request: it may be answering one.
  link_.DeclareDown(/*keep_sync_request=*/why == LinkDrop::kPeerDropped);
  pc_.clock().Sleep(100);
  screen_.OnLinkDown();
  km_.OnLinkDown();
  files_.OnLinkDown();
}

bool TKVMForm::HandleMessage(const platform::WindowMessage& m, intptr_t* result) {
  switch (m.message) {
    case platform::window_message::kQueryEndSession:
      *result = OnQueryEndSession();
      return true;
    case platform::window_message::kEndSession:
      OnEndSession(m.wparam != 0);
      *result = 0;
      return true;
    case platform::window_message::kPowerBroadcast:
      OnPowerBroadcast(m.wparam);
      *result = 1;
      return true;
    case platform::window_message::kSessionChange:
      km_.SessionChanged(m.wparam);
      *result = 0;
      return true;
    case library_message::kStatus:
      OnDeviceStatus(m.wparam);
      *result = 0;
      return true;
    case library_message::kArrival:
      if (m.wparam == library_message::kArrivalWparam) OnDeviceArrival();
      *result = 0;
      return true;
    case library_message::kRemoval:
      OnDeviceRemoval();
      *result = 0;
      return true;
    default:
      return false;
  }
}

// A worker's box is shown by the UI thread; the worker waits for the answer a while, not for ever (a box
// on a locked or switched-away session is seen by nobody), and the same text is not stacked again while
// its box is still up.
void TKVMForm::ShowMessage(const std::string& text) {
  if (pc_.ui().IsUiThread()) {
    FeaturePort::ShowMessageOnUi(pc_.ui(), text);
    return;
  }
  {
    std::lock_guard lock(boxes_up_->mutex);
    if (!boxes_up_->texts.insert(text).second) return;
  }
  pc_.ui().SynchronizeFor(
      [&ui = pc_.ui(), boxes = boxes_up_, text] {
        ui.ShowMessageBox(text, "Halvex", platform::message_box::kOk);
        std::lock_guard lock(boxes->mutex);
        boxes->texts.erase(text);
      },
      kWorkerBoxWaitMs);
}

bool ExtractXmlValue(const std::string& text, const std::string& name, std::string* value) {
  size_t open = text.find("<" + name + ">");
  size_t close = text.find("</" + name + ">");
  if (open == std::string::npos || close == std::string::npos) return false;
  size_t begin = open + name.size() + 2;
  *value = close >= begin ? text.substr(begin, close - begin) : std::string();
  return true;
}

}  // namespace halvex::tray
