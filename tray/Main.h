// TKVMForm, the main form of the tray program: owner of the link context, the worker threads, the
// other forms, the tray icon and menu and the settings; the window the device library reports to.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "tray/FILEThread.h"
#include "tray/KLYThread.h"
#include "tray/KlyRxThread.h"
#include "tray/MEMThread.h"
#include "tray/Main_settings.h"
#include "tray/SCRThread.h"
#include "tray/forms.h"
#include "tray/link_context.h"
#include "tray/link_library.h"
#include "tray/link_receiver.h"
#include "tray/tray_pc.h"

namespace halvex::tray {

// Window messages the program registers with the library.
namespace library_message {
inline constexpr uint32_t kStatus = 1029;
inline constexpr uint32_t kArrival = 1030;
inline constexpr uint32_t kRemoval = 1031;
inline constexpr uintptr_t kArrivalWparam = 21;
}  // namespace library_message

namespace tray_icon {
inline constexpr int kNoCable = 0;
inline constexpr int kCableReady = 1;
inline constexpr int kPip = 2;
inline constexpr int kFileTransfer = 3;
inline constexpr int kKmSharing = 4;
inline constexpr int kBusy = 6;
}  // namespace tray_icon

inline constexpr const char* kCantRemoteControl = "Error!!! Can't Remote Control.";
inline constexpr const char* kUsb11 = "USB 1.1 !? Please unplug and plug.";
inline constexpr const char* kCantWakeUp = "Can't send wake up cmd";
inline constexpr const char* kTrayHint = "Halvex 1.0.7.1";

class TKVMForm : public LinkReceiver {
 public:
  // Creates the main form and the other five forms (in this order), the tray icon and its menu.
  TKVMForm(TrayPc pc, LinkLibrary& library);
  ~TKVMForm() override;

  // Settings, link context, threads and the registration with the library.
  void FormCreate();
  // The close steps; ends the message loop.
  void FormClose();

  // Library and system messages.
  void OnDeviceArrival();
  void OnDeviceStatus(uintptr_t status);
  intptr_t OnQueryEndSession();
  void OnPowerBroadcast(uintptr_t event);

  // Device control through the cable's drive.
  void SendSwitchCommand(uint8_t argument);
  void SendPipSwitch(bool on);
  void SendWakeUp();
  void QueryDeviceInfo();
  void RestartSelf();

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
  void PostLinkMessage(const LinkMessage& message) { MemThread->PostLinkMessage(message); }

  // Receive actions (LinkReceiver).
  void LinkEstablished() override;
  void ClipboardText(const ClipboardTextView& message) override;
  void ApplyPeerState(const PeerState& state) override;
  void ApplyEdgeEvent(const EdgeEvent& event) override;
  void ApplyRemoteInput(const RemoteInput& input) override;
  void PeerSuspending() override;
  void TransferDone() override;
  void CloseTransferWindow() override;

  // Brings Scroll, Caps and Num Lock to the bits of `mask`.
  void SetLockKeys(uint8_t mask);

  // State, for the program and for tests.
  platform::Form& form() { return *form_; }
  platform::TrayIcon& trayIcon() { return *tray_; }
  platform::MenuItem& menuItem(const std::string& name);
  LinkContext& link() { return link_; }
  int TrayIndex() const { return tray_index_.load(); }
  bool RestartRequested() const { return restart_requested_.load(); }
  uint8_t ScrCommand() const { return ScrThread->ScrCommand.load(); }
  PersistedSettings Settings() const;

  TSCRForm SCRForm;
  TFileForm FileForm;
  TMouseHide MouseHide;
  TTransferForm TransferForm;
  TRemoteForm RemoteForm;

  // The threads, created by FormCreate.
  std::unique_ptr<KlyRxThread> RxThread;
  std::unique_ptr<TMEMThread> MemThread;
  std::unique_ptr<TKLYThread> KlyThread;
  std::unique_ptr<TSCRThread> ScrThread;
  std::unique_ptr<TFILEThread> FileThread;

  std::string DesktopDir;
  std::string RxPath;
  std::unique_ptr<platform::DriveHandle> DriveHandle;
  // Opened and written by the receive thread, closed also by the UI thread's teardown: under RxFileLock.
  std::unique_ptr<platform::File> RxFile;
  std::mutex RxFileLock;
  std::atomic<int32_t> PeerSide{0};
  std::atomic<bool> WakePeerPending{false};
  bool TrayIconSwitch = false;
  bool PipSwitchOff = false;
  std::atomic<int32_t> Mode{0};
  int32_t PIPX = 0, PIPY = 0, PIPW = 0, PIPH = 0;
  int32_t TrayClickCount = 0;
  uint32_t SystemLcid = 0;

 private:
  void BuildComponents();
  bool HandleMessage(const platform::WindowMessage& message, intptr_t* result);
  // Runs a window, menu or tray step on the UI thread (at once when already there).
  void OnUi(const std::function<void()>& step);
  void SetTrayIndex(int index);
  void LinkTeardown();
  // Waits, at most `limit_ms`, until the library's transmit queue is empty (or the channel gone).
  void AwaitTransmitQueueEmpty(uint32_t limit_ms);
  void AwaitGoodbyeSent(uint32_t limit_ms);
  static constexpr uint32_t kGoodbyeDrainMs = 1000;
  // The forms and files a dropped link leaves open.
  void CloseLinkWindowsAndFiles();
  void ClosePipViewer();
  void ShowMessage(const std::string& text);
  bool SendVendorCommand(uint8_t argument);
  void ParkCursor();
  void CentreCursor();
  platform::ScreenMetrics Screen() { return pc_.input.Screen(); }

  TrayPc pc_;
  LinkLibrary& library_;
  LinkContext link_;
  std::unique_ptr<platform::Form> form_;
  std::unique_ptr<platform::TrayIcon> tray_;
  platform::Label* labels_[6] = {};
  platform::MenuItem* SW_KVM = nullptr;
  platform::MenuItem* SW_A = nullptr;
  platform::MenuItem* SW_KVMA = nullptr;
  platform::MenuItem* nPIP = nullptr;
  platform::MenuItem* nKMS = nullptr;
  platform::MenuItem* nExit = nullptr;
  std::atomic<int> tray_index_{tray_icon::kNoCable};
  std::atomic<bool> restart_requested_{false};
  bool created_ = false;
  bool closed_ = false;
};

// The text between the first "<name>" and the first "</name>" of `text`; false when either is missing.
bool ExtractXmlValue(const std::string& text, const std::string& name, std::string* value);

}  // namespace halvex::tray
