// The firmware upgrade tool's main window Tup_Form: an instruction memo and one button. It loads the
// upgrade library, learns of the cable from the library's messages, reads the device information,
// and on a click hands the firmware image and the parameter block to the library, turning its
// progress messages into the button's caption. Everything runs on the UI thread, the blocking update
// call included.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/ini.h"
#include "platform/input.h"
#include "platform/instance.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "upgrade/Unit1_progress.h"
#include "upgrade/Unit1_texts.h"
#include "upgrade/upgrade_library.h"

namespace halvex::upgrade {

// The facets of the PC the tool uses.
struct UpgradePc {
  platform::Ui& ui;
  platform::IniFiles& ini;
  platform::Instance& instance;
  platform::Process& process;
  platform::Files& files;
  platform::Input& input;
};

class Tup_Form {
 public:
  // Creates the window and runs FormCreate (texts, then Load_DLLClick). Closing the window ends the
  // application's message loop.
  explicit Tup_Form(UpgradePc pc);
  ~Tup_Form();
  Tup_Form(const Tup_Form&) = delete;
  Tup_Form& operator=(const Tup_Form&) = delete;

  platform::Form& form() { return *form_; }
  platform::Button& Be_upgrade() { return *be_upgrade_; }
  platform::Memo& User_Memo() { return *user_memo_; }
  platform::Memo& Memo1() { return *memo1_; }
  const UpgradeTexts& texts() const { return texts_; }

  void Load_DLLClick();
  void Open_DeviceClick();
  void Be_upgradeClick();

 private:
  struct Library {
    std::unique_ptr<platform::LoadedLibrary> module;
    ReadDeviceInfoFn read_device_info = nullptr;
    RegistryDeviceNotifyFn registry_device_notify = nullptr;
    UpdateNorAFn update_nor_a = nullptr;
    UpdateNorWFn update_nor_w = nullptr;
  };

  void CreateControls();
  void FormCreate();
  bool HandleMessage(const platform::WindowMessage& message, intptr_t* result);
  void ShowError(const std::string& text);
  // Reads the first block of the parameter file into `block` (zero-filled beyond what was read).
  bool ReadParameterBlock(std::string* block);

  UpgradePc pc_;
  UpgradeTexts texts_;
  std::unique_ptr<platform::Form> form_;
  platform::Memo* user_memo_ = nullptr;
  platform::Button* be_upgrade_ = nullptr;
  platform::Memo* memo1_ = nullptr;
  Library library_;
  uint8_t upgrade_device_id_ = 0;
  UpgradeProgress progress_;
};

// Runs the tool on `pc` until its window closes; returns the exit code.
int RunHalvexUg(UpgradePc pc);

}  // namespace halvex::upgrade
