#include "tray/Main.h"

#include <array>

namespace halvex::tray {

TKVMForm::TKVMForm(TrayPc pc, LinkLibrary& library) : pc_(pc), library_(library) {
  BuildComponents();
  SCRForm.form = pc_.ui.CreateForm("SCRForm", "KVM PIP", {0, 0, 640, 480});
  FileForm.form = pc_.ui.CreateForm("FileForm", "Halvex", {0, 0, 200, 100});
  MouseHide.form = pc_.ui.CreateForm("MouseHide", "", {0, 0, 1, 1});
  TransferForm.form = pc_.ui.CreateForm("TransferForm", "Transfer", {0, 0, 400, 160});
  RemoteForm.form = pc_.ui.CreateForm("RemoteForm", "Remote control", {0, 0, 240, 80});
}

TKVMForm::~TKVMForm() {
  // Whatever way the program ends (close, restart, a test), the threads stop before the state they
  // reference goes.
  for (WorkerThread* t : std::initializer_list<WorkerThread*>{
           ScrThread.get(), FileThread.get(), KlyThread.get(), MemThread.get(), RxThread.get()}) {
    if (t) t->RequestTerminate();
  }
  for (WorkerThread* t : std::initializer_list<WorkerThread*>{
           ScrThread.get(), FileThread.get(), KlyThread.get(), MemThread.get(), RxThread.get()}) {
    if (t) t->Join();
  }
  // A restart ends the loop without the close steps; the channel goes as with the library's unload.
  if (!closed_ && link_.DeviceId.load() != 0) library_.Close8317(link_.DeviceId.load());
}

void TKVMForm::BuildComponents() {
  form_ = pc_.ui.CreateForm("KVMForm", "About Halvex", {0, 0, 494, 308});
  const std::array<platform::Bounds, 6> at = {{{18, 70, 50, 14},
                                               {70, 70, 50, 14},
                                               {18, 86, 50, 14},
                                               {70, 86, 50, 14},
                                               {18, 102, 50, 14},
                                               {70, 102, 50, 14}}};
  for (int i = 0; i < 6; ++i) labels_[i] = &form_->AddLabel("L" + std::to_string(i + 1), at[i], "FW Core");
  form_->AddButton("GetFW", {133, 70, 75, 45}, "Info").SetOnClick([this] { GetFWClick(); });
  form_->SetMessageHandler(
      [this](const platform::WindowMessage& m, intptr_t* result) { return HandleMessage(m, result); });
  form_->SetOnClose([this] { FormClose(); });

  tray_ = pc_.ui.CreateTrayIcon(kTrayHint);
  SW_KVM = &tray_->AddMenuItem("SW_KVM", "Switch KVM");
  SW_A = &tray_->AddMenuItem("SW_A", "Switch Audio");
  SW_KVMA = &tray_->AddMenuItem("SW_KVMA", "Switch KVM only");
  nPIP = &tray_->AddMenuItem("nPIP", "KVM PIP");
  nKMS = &tray_->AddMenuItem("nKMS", "KM Switch");
  nExit = &tray_->AddMenuItem("nExit", "E&xit");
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

platform::MenuItem& TKVMForm::menuItem(const std::string& name) {
  return *tray_->FindMenuItem(name);
}

PersistedSettings TKVMForm::Settings() const {
  return {Mode.load(), PIPX, PIPY, PIPW, PIPH};
}

void TKVMForm::FormCreate() {
  WriteDirectDrawValues(pc_.registry);
  SystemLcid = pc_.instance.SystemDefaultLocaleId();

  platform::ScreenMetrics screen = Screen();
  PersistedSettings s = LoadSettings(pc_.registry, DefaultSettings(screen.width, screen.height));
  Mode.store(s.Mode);
  PIPX = s.PIPX;
  PIPY = s.PIPY;
  PIPW = s.PIPW;
  PIPH = s.PIPH;

  MenuSettings menu = ReadMenuSettings(pc_.ini, IniPathFor(pc_.process.ExecutablePath()));
  SW_KVM->SetVisible(menu.SwitchKvm);
  SW_A->SetVisible(menu.SwitchAudio);
  nPIP->SetVisible(menu.KvmPip);
  nKMS->SetVisible(menu.KmSwitch);
  TrayIconSwitch = menu.TrayIconSwitch;
  PipSwitchOff = menu.PipSwitchOff;

  link_.LinkUp.store(false);
  link_.SyncNeeded.store(false);
  link_.PipImageValid.store(false);
  WakePeerPending.store(false);
  link_.ResetTransmitAndReceive();

  Synchronizer sync = [this](const std::function<void()>& step) { pc_.ui.Synchronize(step); };
  ScrThread = std::make_unique<TSCRThread>(link_, pc_.clock, sync);
  FileThread = std::make_unique<TFILEThread>(link_, pc_.clock, sync);
  KlyThread = std::make_unique<TKLYThread>(link_, library_, pc_.clock, sync);
  MemThread = std::make_unique<TMEMThread>(link_, pc_.clock, sync,
                                           [this](const std::string& text) { ShowMessage(text); });
  RxThread = std::make_unique<KlyRxThread>(link_, library_, *this, pc_.clock, sync);
  ScrThread->Start(false);
  FileThread->Start(false);
  KlyThread->Start(false);
  MemThread->Start(false);
  RxThread->Start(/*suspended=*/true);

  DesktopDir = ReadDesktopDir(pc_.registry);
  created_ = true;
  library_.RegistryDeviceNotify(form_->Handle(), library_message::kArrival, library_message::kRemoval,
                                library_message::kStatus);
}

void TKVMForm::FormClose() {
  if (closed_) return;
  closed_ = true;
  SaveSettings(pc_.registry, Settings());
  bool said_goodbye = link_.LinkUp.load();
  if (said_goodbye) {
    PostLinkMessage(messages::Goodbye());
    AwaitGoodbyeSent(kGoodbyeDrainMs);
  }
  // The input hooks of keyboard/mouse sharing are removed here once they are installed.
  pc_.clock.Sleep(100);
  link_.LinkUp.store(false);
  link_.SyncNeeded.store(false);
  pc_.clock.Sleep(100);
  CloseLinkWindowsAndFiles();
  for (WorkerThread* t : std::initializer_list<WorkerThread*>{
           ScrThread.get(), FileThread.get(), KlyThread.get(), MemThread.get(), RxThread.get()}) {
    if (t) t->RequestTerminate();
  }
  DriveHandle.reset();
  if (link_.DeviceId.load() != 0) {
    // Closing the channel drops what it still holds: let the goodbye reach the cable first.
    if (said_goodbye) AwaitTransmitQueueEmpty(kGoodbyeDrainMs);
    library_.Close8317(link_.DeviceId.load());
  }
  pc_.ui.Quit(0);
}

// The goodbye must leave in a block before the link state is cleared, or the writer drops it; a busy PC
// can take longer than the fixed pauses for that. Bounded, so a stuck writer cannot hold the close.
void TKVMForm::AwaitGoodbyeSent(uint32_t limit_ms) {
  if (!MemThread || !KlyThread) return;
  uint32_t waited = 0;
  for (; waited < limit_ms && !MemThread->Idle(); waited += 5) pc_.clock.Sleep(5);
  const uint64_t sent = KlyThread->BlocksSent();
  for (; waited < limit_ms; waited += 5) {
    if (KlyThread->BlocksSent() > sent || link_.TxFill.load() == 0) return;
    pc_.clock.Sleep(5);
  }
}

void TKVMForm::AwaitTransmitQueueEmpty(uint32_t limit_ms) {
  for (uint32_t waited = 0; waited < limit_ms; waited += 10) {
    if (library_.SendData(link_.DeviceId.load(), nullptr) <= 0) return;
    pc_.clock.Sleep(10);
  }
}

void TKVMForm::CloseLinkWindowsAndFiles() {
  OnUi([this] {
    ClosePipViewer();
    SCRForm.KmArmed.store(false);
    if (MouseHide.form->Visible()) MouseHide.form->Hide();
    if (TransferForm.form->Visible()) TransferForm.form->Close();
  });
  std::lock_guard lock(RxFileLock);
  RxFile.reset();
}

void TKVMForm::ClosePipViewer() {
  if (SCRForm.form->Visible()) SCRForm.form->Close();
}

bool TKVMForm::HandleMessage(const platform::WindowMessage& m, intptr_t* result) {
  switch (m.message) {
    case platform::window_message::kQueryEndSession:
      *result = OnQueryEndSession();
      return true;
    case platform::window_message::kPowerBroadcast:
      OnPowerBroadcast(m.wparam);
      *result = 1;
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
      *result = 0;
      return true;
    default:
      return false;
  }
}

void TKVMForm::OnUi(const std::function<void()>& step) {
  if (pc_.ui.IsUiThread()) {
    step();
  } else {
    pc_.ui.Synchronize(step);
  }
}

void TKVMForm::SetTrayIndex(int index) {
  tray_index_.store(index);
  OnUi([this, index] { tray_->SetImageIndex(index); });
}

void TKVMForm::ShowMessage(const std::string& text) {
  pc_.ui.ShowMessageBox(text, "Halvex", platform::message_box::kOk);
}

void TKVMForm::ParkCursor() {
  platform::ScreenMetrics s = Screen();
  pc_.input.SetCursorPosition(s.width + 1, s.height + 1);
}

void TKVMForm::CentreCursor() {
  platform::ScreenMetrics s = Screen();
  pc_.input.SetCursorPosition(s.width / 2, s.height / 2);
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
