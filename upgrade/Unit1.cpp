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
constexpr platform::Bounds kUserMemoBounds{212, 12, 370, 226};
constexpr platform::Bounds kButtonBounds{212, 252, 369, 41};

std::string MessageLine(const platform::WindowMessage& message, intptr_t result) {
  return "Message Msg=" + std::to_string(message.message) +
         " WParam=" + std::to_string(static_cast<long long>(static_cast<intptr_t>(message.wparam))) +
         " LParam=" + std::to_string(static_cast<long long>(message.lparam)) +
         " Result=" + std::to_string(static_cast<long long>(result)) + " ";
}

}  // namespace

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
  if (library_.registry_device_notify) {
    library_.registry_device_notify(reinterpret_cast<void*>(form_->Handle()), kUpgradeArrivalMessage,
                                    kUpgradeRemovalMessage, kUpgradeProgressMessage);
  }
}

bool Tup_Form::HandleMessage(const platform::WindowMessage& message, intptr_t* result) {
  if (message.message != kUpgradeProgressMessage && message.message != kUpgradeArrivalMessage &&
      message.message != kUpgradeRemovalMessage) {
    return false;
  }
  *result = 0;
  memo1_->AppendLine(MessageLine(message, *result));
  if (message.message == kUpgradeProgressMessage) {
    // The progress travels as a 32-bit integer.
    if (auto caption = progress_.Apply(static_cast<int32_t>(message.wparam), texts_))
      be_upgrade_->SetCaption(*caption);
  } else if (message.message == kUpgradeArrivalMessage) {
    Open_DeviceClick();
  } else {
    form_->Close();
  }
  return true;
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
  be_upgrade_->SetCaption(texts_.btn_str);
}

bool Tup_Form::ReadParameterBlock(std::string* block) {
  uint32_t error = 0;
  auto file = pc_.files.Open(kParameterFile, platform::OpenMode::kReadExisting, &error);
  size_t got = 0;
  if (!file || !file->ReadAt(0, block->data(), kParameterBlockSize, &got, &error)) {
    ShowError(Joined({"Could not read ", kParameterFile, " (error ", std::to_string(error), ")"}));
    return false;
  }
  return true;
}

void Tup_Form::Be_upgradeClick() {
  memo1_->AppendLine("upgrade start");
  // The library reads the block as 8192 bytes; two zero bytes after it end it as text in either width.
  std::string block(kParameterBlockSize + 2, '\0');
  if (!ReadParameterBlock(&block)) {
    memo1_->AppendLine(Joined({kParameterFile, " unreadable: update not started"}));
    return;
  }
  if (!library_.update_nor_a) {
    ShowError(Joined({"Could not obtain ", kUpdateNorAName, " function pointer"}));
    return;
  }
  int result = library_.update_nor_a(upgrade_device_id_, kImagePath, block.data(), kParameterBlockSize);
  char line[64];
  std::snprintf(line, sizeof line, "KlyDll_UpdateNorA return %02X", static_cast<unsigned>(result));
  memo1_->AppendLine(line);
  be_upgrade_->SetEnabled(false);
}

int RunHalvexUg(UpgradePc pc) {
  Tup_Form up_Form(pc);
  up_Form.form().Show();
  return pc.ui.Run();
}

}  // namespace halvex::upgrade
