// The firmware upgrade tool's main window Tup_Form: an instruction memo and one button. It loads the
// upgrade library, learns of the cable from the library's messages, reads the device information,
// and on a click hands the firmware image and the parameter block to the library, turning its
// progress messages into the button's caption. Everything runs on the UI thread, the blocking update
// call included: while it runs (its library handles our messages meanwhile) a second click, an arrival,
// closing the window and the end of the session are refused, and a cable removed meanwhile leaves the
// window up saying that the update must be run again.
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
#include "platform/work_guards.h"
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
  platform::WorkGuards& guards;
};

// What the tool tells its user in the window and in its message boxes, besides the INI's texts.
namespace notice {
inline constexpr const char* kUpdating =
    "Updating the cable's firmware. Keep the cable plugged in and this window open until the update ends.";
inline constexpr const char* kCloseRefused =
    "The update is still running: this window cannot be closed until it ends. Keep the cable plugged in.";
inline constexpr const char* kCut =
    "The update was cut: the cable was removed before it ended. Plug the cable in and run the update "
    "again.";
inline constexpr const char* kSessionEndReason =
    "The cable's firmware is being updated. Turning off now can leave the cable unusable.";
inline constexpr const char* kHalvexRunning =
    "Halvex is running on this PC and uses the same cable. Click Exit on the Halvex icon in the "
    "notification area, then click Update again.";
}  // namespace notice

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
  // The line under the instructions: the update's result, or what the user must do.
  platform::Label& Result_Label() { return *result_label_; }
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
  // A file of the tool's own folder, as the library is: never one of the current folder.
  std::string ToolFile(const char* name);
  // Reads the parameter file, which must hold exactly one block, into `block`.
  bool ReadParameterBlock(std::string* block);
  bool HalvexRunning();
  // Runs the blocking update call with the window guarded, then shows how it ended.
  void RunUpdate(const std::string& block);
  // The library's messages while the update call runs, and the user's attempts meanwhile.
  void OnRemoval();
  void OnArrival();
  bool OnCloseAttempt(const platform::WindowMessage& message, intptr_t* result);

  UpgradePc pc_;
  UpgradeTexts texts_;
  std::unique_ptr<platform::Form> form_;
  platform::Memo* user_memo_ = nullptr;
  platform::Button* be_upgrade_ = nullptr;
  platform::Memo* memo1_ = nullptr;
  platform::Label* result_label_ = nullptr;
  Library library_;
  uint8_t upgrade_device_id_ = 0;
  UpgradeProgress progress_;
  // The update call is running (it handles our messages while it blocks).
  bool updating_ = false;
  // Of the update running or last run: the cable went meanwhile; it came back after that; the
  // library reported the end of its verify phase.
  bool removed_during_update_ = false;
  bool arrived_after_removal_ = false;
  bool verify_ended_ = false;
  // An update started in this run has not ended whole: a removal then keeps the window up.
  bool must_run_again_ = false;
};

// Runs the tool on `pc` until its window closes; returns the exit code.
int RunHalvexUg(UpgradePc pc);

}  // namespace halvex::upgrade
