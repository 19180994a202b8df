// TKVMForm, the main form of the tray program, and the owner of the program's feature objects.
//
// Who owns what (each object keeps its state private; others reach it through the owner's methods):
//   TKVMForm (Main*)        settings, tray icon and menu, About window, the library's and the system's
//                           messages, the link session (arrival, status, teardown, PeerState), the
//                           program state (tray icon index, Mode, PipControl), the cable's drive
//                           (CableDrive) and the library's channel.
//   Link (link.h)           the link context, TMEMThread, TKLYThread, KlyRxThread and the dispatcher.
//   ScreenSharing           TSCRThread, ScrCommand, the screen decoder, the viewer TSCRForm and its
//   (SCRThread_screen.h)    placement.
//   KmSharing               KmState (KmArmed, KmOnPeer, EdgeSwitching, EdgeEntering, ShiftHeld), the
//   (UMouseHide_km_*.h)     input hooks, TMouseHide, TRemoteForm, WakePeerPending.
//   FileTransfer            TFileForm, TFILEThread, the file receive state, TTransferForm.
//   (Transfer.h)
// Each feature gets a FeaturePort (feature_port.h): the PC, the link context, PostLinkMessage, its
// turn in the rotation and the program state. The dispatcher routes code ranges to the owners
// (LinkRoutes). A dropped link runs DropLinkState, which calls each feature's OnLinkDown() in turn.
// Threads: the UI thread runs every TKVMForm method but the receive actions; see tray/README.md.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "devlib/include/8317TR.h"
#include "tray/Main_cable_drive.h"
#include "tray/Main_settings.h"
#include "tray/SCRThread_screen.h"
#include "tray/Transfer.h"
#include "tray/UMouseHide_km_sharing.h"
#include "tray/link.h"
#include "tray/link_library.h"
#include "tray/link_receiver.h"
#include "tray/program_state.h"

namespace halvex::tray {

// Window messages the program registers with the library.
namespace library_message {
inline constexpr uint32_t kStatus = 1029;
inline constexpr uint32_t kArrival = 1030;
inline constexpr uint32_t kRemoval = 1031;
inline constexpr uintptr_t kArrivalWparam = KLYDLL_NOTIFY_ARRIVAL;
}  // namespace library_message

inline constexpr const char* kCantRemoteControl = "Error!!! Can't Remote Control.";
inline constexpr const char* kUsb11 = "USB 1.1 !? Please unplug and plug.";
inline constexpr const char* kCantWakeUp = "Can't send wake up cmd";
// Shown once when the cable's drive may not be opened: the standard user's lot.
inline constexpr const char* kNeedsAdministrator =
    "Halvex runs without administrator rights. The link to the other PC works, but the keyboard, "
    "mouse and switch commands need administrator rights: start Halvex as administrator to use them.";
inline constexpr const char* kTrayHint = "Halvex 1.0.7.1";
// The balloon of the first start of each version, and the registry value (under the settings key)
// that holds the version it was shown for.
inline constexpr const char* kIconHintTitle = "Halvex is running";
inline constexpr const char* kIconHintText =
    "Its icon is in the notification area. If you do not see it, click the arrow beside the clock; you "
    "can drag the icon onto the taskbar to keep it in sight.";
inline constexpr const char* kIconHintValue = "IconHintShown";

namespace testing {
class TKVMFormProbe;
}

// What the program needs of it is its creation (the forms, the tray icon) and FormCreate; the rest
// runs from its windows, its menu, the library's messages and the dispatcher.
class TKVMForm : private SessionReceiver {
 public:
  // Creates the main form and the other five forms (in this order), the tray icon and its menu.
  TKVMForm(platform::Platform& pc, LinkLibrary& library);
  ~TKVMForm() override;

  // Settings, link context, threads and the registration with the library.
  void FormCreate();

 private:
  friend class testing::TKVMFormProbe;  // what the tests and fuzz targets reach

  // The close steps; ends the message loop.
  void FormClose();

  // Library and system messages.
  void OnDeviceArrival();
  // A drive went: when the cable's device is no longer listed, as if it were lost (status 3).
  void OnDeviceRemoval();
  // Closes the drive when the system asks to remove it, opens it again when that failed.
  void WatchDriveRemoval();
  // Shows, once per run, that the drive's features need administrator rights.
  void TellRightsMissing();
  void OnDeviceStatus(uintptr_t status);
  intptr_t OnQueryEndSession();
  void OnEndSession(bool ending);
  void OnPowerBroadcast(uintptr_t event);
  // After a sleep: the link starts afresh and the cable is opened again as at its arrival.
  void RecheckCable();
  // Closes the library's channel of the cable, when one is open: the cable is gone, another took its
  // place, or the program ends. The one place the program lets go of a channel.
  void ForgetCable();

  // Device control through the cable's drive.
  void SendSwitchCommand(uint8_t argument);
  void SendPipSwitch(bool on);
  void SendWakeUp();
  void QueryDeviceInfo();
  void RestartSelf();
  bool RestartRequested() const { return restart_requested_.load(); }

  // Menu and tray icon actions.
  void SW_KVMClick();
  void SW_AClick();
  void SW_KVMAClick();
  void nPIPClick();
  void nKMSClick();
  void nExitClick();
  void SCRTrayIconClick();
  void SCRTrayIconDblClick();
  void GetFWClick() { QueryDeviceInfo(); }

  // Hands a 16-byte link message to the UI message writer (UI thread and receive thread).
  void PostLinkMessage(const LinkMessage& message) { link_.PostLinkMessage(message); }

  // The session's receive actions (SessionReceiver).
  void LinkEstablished() override;
  void ApplyPeerState(const PeerState& state) override;
  void PeerRestarted() override;
  // Where the dispatcher sends each code range.
  LinkRoutes Routes() { return {*this, screen_, km_, files_}; }

  LinkContext& link() { return link_.context(); }
  int TrayIndex() const { return program_.TrayIndex(); }
  void SetTrayIndex(int index) { program_.SetTrayIndex(index); }
  PersistedSettings Settings() const;

  void BuildComponents();
  // What the viewer, the transfer window and keyboard/mouse sharing need of each other and of the
  // menu; and the two drop targets.
  void WireFeatures();
  // Resizes the main form (outer size, its place kept) and shows it as the About window.
  void ShowAbout(int32_t width, int32_t height);
  bool HandleMessage(const platform::WindowMessage& message, intptr_t* result);
  void OnUi(const std::function<void()>& step) { FeaturePort::RunOnUi(pc_.ui(), step); }
  // Why the link state is dropped: the steps differ only in these.
  enum class LinkDrop { kClosing, kLinkLost, kPeerDropped };
  // The one teardown of the link state (UI thread or receive thread).
  void DropLinkState(LinkDrop why);
  // The terminate requests of the program's threads, in their start order: screen, file, sender, UI
  // message writer, receive. JoinThreads waits until they have ended (never while the message loop
  // runs: a worker may be waiting for the UI thread).
  void StopThreads();
  void JoinThreads();
  static constexpr uint32_t kGoodbyeDrainMs = 1000;
  // Windows gives a program about 2 s over the suspend event; the notices to the peer get at most this.
  static constexpr uint32_t kSuspendNoticeDrainMs = 1000;
  void OnSuspend();
  void OnResume(uintptr_t event);
  // Waits (bounded) until the messages just posted have left for the cable.
  void AwaitPostedSent(uint32_t limit_ms);
  // How long the close waits for the last keyboard/mouse reports to reach the cable.
  static constexpr uint32_t kReportFlushMs = 1000;
  void ShowMessage(const std::string& text);
  static constexpr uint32_t kWorkerBoxWaitMs = 10000;
  void ShowIconHintOnce();
  bool SendVendorCommand(uint8_t argument);

  platform::Platform& pc_;
  LinkLibrary& library_;
  ProgramState program_;
  CableDrive drive_;
  Link link_;
  ScreenSharing screen_;
  FileTransfer files_;
  KmSharing km_;
  std::unique_ptr<platform::Form> form_;
  std::unique_ptr<platform::TrayIcon> tray_;
  platform::Label* labels_[6] = {};
  platform::MenuItem* SW_KVM = nullptr;
  platform::MenuItem* SW_A = nullptr;
  platform::MenuItem* SW_KVMA = nullptr;
  platform::MenuItem* nPIP = nullptr;
  platform::MenuItem* nKMS = nullptr;
  platform::MenuItem* nExit = nullptr;
  std::unique_ptr<platform::Registration> suspend_resume_;
  // The INI file's switches (UI thread).
  bool TrayIconSwitch = false;
  bool PipSwitchOff = false;
  // The tray icon's clicks without a cable, towards the About window (UI thread).
  int32_t TrayClickCount = 0;
  // Windows follows a double click on the icon with the second button-up: at the PIP index that click
  // is not one of its own (with TrayIconSwitch it would switch the KVM again; without, close the viewer
  // the first button-up opened).
  bool skip_click_after_double_ = false;
  uint64_t double_click_at_ms_ = 0;
  static constexpr uint64_t kDoubleClickUpMs = 500;  // the system's double-click time
  // The cable whose library channel this program opened and has not closed; 0: none (UI thread).
  uint8_t open_channel_ = 0;
  // The texts of workers' boxes still up; shared with a box's step, which may outlive its worker's wait.
  struct BoxesUp {
    std::mutex mutex;
    std::set<std::string> texts;
  };
  std::shared_ptr<BoxesUp> boxes_up_ = std::make_shared<BoxesUp>();
  bool peer_told_of_suspend_ = false;  // at the query of Windows XP and before
  bool resumed_since_suspend_ = false;
  std::atomic<bool> restart_requested_{false};
  bool created_ = false;
  bool closed_ = false;
  bool rights_told_ = false;  // the missing administrator rights were told (once per run)
};

// The text between the first "<name>" and the first "</name>" of `text`; false when either is missing.
bool ExtractXmlValue(const std::string& text, const std::string& name, std::string* value);

}  // namespace halvex::tray
