#include "upgrade/Unit1.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "upgrade/Unit1_artwork.h"
#include "upgrade/Unit1_device_info.h"

namespace halvex::upgrade {
namespace {

// The parts in a row, for the tool's messages.
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text.append(part);
  return text;
}

constexpr int32_t kClientWidth = 594;
constexpr int32_t kClientHeight = 309;
// The log memo sits below the visible client area: every step is written there, out of the user's way.
constexpr platform::Bounds kMemo1Bounds{0, kClientHeight + 16, kClientWidth, 240};
constexpr platform::Bounds kUserMemoBounds{212, 12, 370, 150};
// Up to four lines between the instructions and the button, where the user looks while it runs.
constexpr platform::Bounds kResultBounds{212, 168, 370, 76};
constexpr platform::Bounds kButtonBounds{212, 252, 369, 41};

// The tray program holds its single-instance mutex while it runs (tray/Main_program.h): the global
// name, which covers the other sessions of the PC too, and the session's own name an older Halvex held.
constexpr const char* kHalvexInstanceNames[] = {"JRVBUSBKVMDATALINK", "Global\\JRVBUSBKVMDATALINK"};

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string MessageLine(const platform::WindowMessage& message, intptr_t result) {
  return "Message Msg=" + std::to_string(message.message) +
         " WParam=" + std::to_string(static_cast<long long>(static_cast<intptr_t>(message.wparam))) +
         " LParam=" + std::to_string(static_cast<long long>(message.lparam)) +
         " Result=" + std::to_string(static_cast<long long>(result)) + " ";
}

}  // namespace

// FormCreate comes last because it fills the controls and registers the window with the library,
// so the controls and the handler must exist by then. The facets in `pc` are references and must
// outlive the form.
Tup_Form::Tup_Form(UpgradePc pc) : pc_(pc) {
  form_ = pc_.ui.CreateForm("up_Form", texts_.caption, {0, 0, kClientWidth, kClientHeight});
  CreateControls();
  form_->SetMessageHandler([this](const platform::WindowMessage& message, intptr_t* result) {
    return HandleMessage(message, result);
  });
  // Closing the main window ends the application, as the class library does.
  form_->SetOnClose([this] { pc_.ui.Quit(0); });
  FormCreate();
}

// The handlers capture `this`, so they are removed before the members go. library_ is declared
// after form_ and is therefore destroyed first, while the form still exists.
Tup_Form::~Tup_Form() {
  form_->SetMessageHandler({});
  form_->SetOnClose({});
}

void Tup_Form::CreateControls() {
  form_->SetColour(platform::kWhite);
  form_->SetClientSize(kClientWidth, kClientHeight);
  // Centred on the desktop, when it shows.
  form_->SetCentred(true);

  form_->AddPicture("Image1", {0, 0, kArtworkWidth, kArtworkHeight}, UpgradeArtwork);
  user_memo_ =
      &form_->AddMemo("User_Memo", kUserMemoBounds, {{"Tahoma", 13, false, platform::kDefaultColour}, false});
  be_upgrade_ = &form_->AddButton("Be_upgrade", kButtonBounds, "");
  be_upgrade_->SetFlatLook({"Tahoma", 16, true, platform::kRed});
  be_upgrade_->SetEnabled(false);
  be_upgrade_->SetOnClick([this] { Be_upgradeClick(); });
  memo1_ = &form_->AddMemo("Memo1", kMemo1Bounds, {{}, true});
  result_label_ = &form_->AddLabel("Result_Label", kResultBounds, "");
}

void Tup_Form::FormCreate() {
  user_memo_->Clear();
  texts_ = ReadUpgradeTexts(pc_.ini, pc_.instance.SystemDefaultLocaleId());
  form_->SetCaption(texts_.caption);
  for (const std::string& line : texts_.user_memo) user_memo_->AppendLine(line);
  be_upgrade_->SetCaption(texts_.btn_str);
  Load_DLLClick();
}

void Tup_Form::ShowError(const std::string& text) {
  pc_.ui.ShowMessageBox(text, "Halvex upgrade tool", platform::message_box::kOk);
}

// Opens the library once; a second call keeps the module, looks the functions up again and
// registers again. A missing function gets its own message box and a null pointer while the others
// stay usable, so callers test the pointer first.
void Tup_Form::Load_DLLClick() {
  if (!library_.module) {
    library_.module = pc_.process.OpenLibrary(kUpgradeLibraryName);
    if (!library_.module) {
      ShowError("Could not load upgrade.dll");
      return;
    }
  }
  auto look_up = [this](const char* name) {
    void* symbol = library_.module->Symbol(name);
    if (!symbol) ShowError(std::string("Could not obtain ") + name + " function pointer");
    return symbol;
  };
  library_.read_device_info = reinterpret_cast<ReadDeviceInfoFn>(look_up(kReadDeviceInfoName));
  library_.registry_device_notify =
      reinterpret_cast<RegistryDeviceNotifyFn>(look_up(kRegistryDeviceNotifyName));
  library_.update_nor_a = reinterpret_cast<UpdateNorAFn>(look_up(kUpdateNorAName));
  library_.update_nor_w = reinterpret_cast<UpdateNorWFn>(look_up(kUpdateNorWName));
  // From here on the library may post these three messages, which HandleMessage receives.
  if (library_.registry_device_notify) {
    library_.registry_device_notify(reinterpret_cast<void*>(form_->Handle()), kUpgradeArrivalMessage,
                                    kUpgradeRemovalMessage, kUpgradeProgressMessage);
  }
}

bool Tup_Form::HandleMessage(const platform::WindowMessage& message, intptr_t* result) {
  if (message.message == platform::window_message::kClose ||
      message.message == platform::window_message::kQueryEndSession) {
    return OnCloseAttempt(message, result);
  }
  if (message.message != kUpgradeProgressMessage && message.message != kUpgradeArrivalMessage &&
      message.message != kUpgradeRemovalMessage) {
    return false;
  }
  *result = 0;
  memo1_->AppendLine(MessageLine(message, *result));
  if (message.message == kUpgradeProgressMessage) {
    // The progress travels as a 32-bit integer.
    const int32_t value = static_cast<int32_t>(message.wparam);
    if (updating_ && value == kPhaseEnded && progress_.phase() == 2) verify_ended_ = true;
    if (auto caption = progress_.Apply(value, texts_)) be_upgrade_->SetCaption(*caption);
  } else if (message.message == kUpgradeArrivalMessage) {
    OnArrival();
  } else {
    OnRemoval();
  }
  return true;
}

bool Tup_Form::OnCloseAttempt(const platform::WindowMessage& message, intptr_t* result) {
  if (!updating_) return false;
  if (message.message == platform::window_message::kClose) {
    memo1_->AppendLine("close refused: the update is running");
    result_label_->SetText(notice::kCloseRefused);
  } else {
    memo1_->AppendLine("session end refused: the update is running");
  }
  *result = 0;  // the window stays; the session waits (its reason was given when the update began)
  return true;
}

void Tup_Form::OnArrival() {
  if (updating_) {
    // Reading the device now would enable the button inside the running update.
    memo1_->AppendLine("arrival ignored: the update is running");
    if (removed_during_update_) arrived_after_removal_ = true;
    return;
  }
  Open_DeviceClick();
}

void Tup_Form::OnRemoval() {
  if (updating_) {
    memo1_->AppendLine("the cable was removed during the update");
    removed_during_update_ = true;
    arrived_after_removal_ = false;
    return;
  }
  if (must_run_again_) {
    // Closing now would leave the user with a cable whose update did not end and no word of it.
    be_upgrade_->SetEnabled(false);
    result_label_->SetText(notice::kCut);
    return;
  }
  form_->Close();
}

void Tup_Form::Open_DeviceClick() {
  std::vector<char> buffer(kDeviceInfoBufferSize + 1, '\0');  // one more: the text always ends
  // Without the function the library never reports a device: the same as a failed read.
  int result =
      library_.read_device_info ? library_.read_device_info(buffer.data(), kDeviceInfoBufferSize) : -1;
  memo1_->AppendLine("KlyDll_ReadDeviceInfo....");
  const std::string info(buffer.data());
  memo1_->AppendLine(info);
  if (result < 0) {
    be_upgrade_->SetEnabled(false);
    return;
  }
  DeviceIdField id = FirstDeviceId(info);
  if (id.present) {
    if (!id.value) {
      // Nothing to update without a usable id: the button stays as it was.
      memo1_->AppendLine("klydevid:'" + id.text + "' is not a valid integer value");
      return;
    }
    upgrade_device_id_ = static_cast<uint8_t>(*id.value);
    memo1_->AppendLine("klydevid:" + std::to_string(upgrade_device_id_));
  }
  be_upgrade_->SetEnabled(true);
  // Replaces whatever caption an earlier update's progress left on the button.
  be_upgrade_->SetCaption(texts_.btn_str);
}

std::string Tup_Form::ToolFile(const char* name) {
  return FolderOf(pc_.process.ExecutablePath()) + "\\" + name;
}

bool Tup_Form::ReadParameterBlock(std::string* block) {
  uint32_t error = 0;
  auto file = pc_.files.Open(ToolFile(kParameterFile), platform::OpenMode::kReadExisting, &error);
  size_t got = 0;
  if (!file || !file->ReadAt(0, block->data(), kParameterBlockSize, &got, &error)) {
    ShowError(Joined({"Could not read ", kParameterFile, " (error ", std::to_string(error), ")"}));
    return false;
  }
  // Padding a short file with zeros, or cutting a long one, would write parameters nobody made.
  if (const uint64_t size = file->Size(); size != static_cast<uint64_t>(kParameterBlockSize)) {
    ShowError(Joined({kParameterFile, " holds ", std::to_string(size), " bytes, not ",
                      std::to_string(kParameterBlockSize), ": it is not a parameter file for this tool."}));
    return false;
  }
  return true;
}

bool Tup_Form::HalvexRunning() {
  for (const char* name : kHalvexInstanceNames) {
    if (pc_.instance.MutexExists(name)) return true;
  }
  return false;
}

void Tup_Form::Be_upgradeClick() {
  if (updating_) {
    // A click handled inside the running update (its library handles our messages): one update at a time.
    memo1_->AppendLine("click ignored: the update is running");
    return;
  }
  memo1_->AppendLine("upgrade start");
  if (!library_.update_nor_a) {
    ShowError(Joined({"Could not obtain ", kUpdateNorAName, " function pointer"}));
    return;
  }
  if (HalvexRunning()) {
    ShowError(notice::kHalvexRunning);
    memo1_->AppendLine("Halvex is running: update not started");
    return;
  }
  // The library reads the block as 8192 bytes; two zero bytes after it end it as text in either width.
  std::string block(kParameterBlockSize + 2, '\0');
  if (!ReadParameterBlock(&block)) {
    memo1_->AppendLine(Joined({kParameterFile, " unusable: update not started"}));
    return;
  }
  RunUpdate(block);
}

void Tup_Form::RunUpdate(const std::string& block) {
  updating_ = true;
  removed_during_update_ = arrived_after_removal_ = verify_ended_ = false;
  must_run_again_ = true;
  be_upgrade_->SetEnabled(false);
  result_label_->SetText(notice::kUpdating);
  int result = 0;
  {
    auto awake = pc_.guards.KeepAwake();
    auto session_end = pc_.guards.HoldSessionEnd(form_->Handle(), notice::kSessionEndReason);
    if (!session_end) memo1_->AppendLine("the session end could not be held");
    // The "A" call takes the path in the system code page, the form ExecutablePath gives it in on
    // Windows today; should that become UTF-8, this path must be converted for the call.
    const std::string image = ToolFile(kImageFile);
    result = library_.update_nor_a(upgrade_device_id_, image.c_str(), block.data(), kParameterBlockSize);
  }
  updating_ = false;
  char line[64];
  std::snprintf(line, sizeof line, "KlyDll_UpdateNorA return %02X", static_cast<unsigned>(result));
  memo1_->AppendLine(line);
  be_upgrade_->SetEnabled(false);
  must_run_again_ = removed_during_update_ || !verify_ended_;
  if (!removed_during_update_) {
    result_label_->SetText(line);
    return;
  }
  result_label_->SetText(notice::kCut);
  be_upgrade_->SetCaption(texts_.btn_str);
  // Plugged in again while the call was still returning: ready for the next run.
  if (arrived_after_removal_) Open_DeviceClick();
}

// The form must live through Run, since its handlers serve the messages dispatched there.
int RunHalvexUg(UpgradePc pc) {
  Tup_Form up_Form(pc);
  up_Form.form().Show();
  return pc.ui.Run();
}

}  // namespace halvex::upgrade
