// The tests' and fuzz targets' way into a running program: the main form's feature objects, its
// private actions and switches, and the inner state a test sets up directly (the sharing state, the
// screen command). The program itself reaches none of this; only this class is a friend.
#pragma once

#include <string>

#include "tray/Main.h"

namespace halvex::tray::testing {

class TKVMFormProbe {
 public:
  explicit TKVMFormProbe(TKVMForm& form)
      : TrayIconSwitch(form.TrayIconSwitch),
        PipSwitchOff(form.PipSwitchOff),
        TrayClickCount(form.TrayClickCount),
        form_(form) {}

  // The feature objects.
  ScreenSharing& screen() { return form_.screen_; }
  KmSharing& km() { return form_.km_; }
  FileTransfer& files() { return form_.files_; }
  Link& link_object() { return form_.link_; }
  ProgramState& program() { return form_.program_; }
  CableDrive& drive() { return form_.drive_; }
  // What only the owners change in the program.
  KmState& km_state() { return form_.km_.state_; }
  ScrCommandOwner& screen_command() { return form_.screen_.command(); }

  // The main form's windows and state.
  platform::Form& form() { return *form_.form_; }
  platform::TrayIcon& trayIcon() { return *form_.tray_; }
  platform::MenuItem& menuItem(const std::string& name) { return *form_.tray_->FindMenuItem(name); }
  LinkContext& link() { return form_.link(); }
  int TrayIndex() const { return form_.TrayIndex(); }
  bool RestartRequested() const { return form_.RestartRequested(); }
  uint8_t ScrCommand() const { return form_.screen_.ScrCommand(); }
  PersistedSettings Settings() const { return form_.Settings(); }
  LinkRoutes Routes() { return form_.Routes(); }

  // Library and system messages.
  void OnDeviceArrival() { form_.OnDeviceArrival(); }
  void OnDeviceRemoval() { form_.OnDeviceRemoval(); }
  void OnDeviceStatus(uintptr_t status) { form_.OnDeviceStatus(status); }
  void OnPowerBroadcast(uintptr_t event) { form_.OnPowerBroadcast(event); }
  void RecheckCable() { form_.RecheckCable(); }

  // Device control, menu and tray icon actions.
  void SendSwitchCommand(uint8_t argument) { form_.SendSwitchCommand(argument); }
  void SendPipSwitch(bool on) { form_.SendPipSwitch(on); }
  void SendWakeUp() { form_.SendWakeUp(); }
  void QueryDeviceInfo() { form_.QueryDeviceInfo(); }
  void RestartSelf() { form_.RestartSelf(); }
  void SW_KVMClick() { form_.SW_KVMClick(); }
  void SW_AClick() { form_.SW_AClick(); }
  void SW_KVMAClick() { form_.SW_KVMAClick(); }
  void nPIPClick() { form_.nPIPClick(); }
  void nKMSClick() { form_.nKMSClick(); }
  void nExitClick() { form_.nExitClick(); }
  void SCRTrayIconClick() { form_.SCRTrayIconClick(); }
  void SCRTrayIconDblClick() { form_.SCRTrayIconDblClick(); }
  void GetFWClick() { form_.GetFWClick(); }
  void PostLinkMessage(const LinkMessage& message) { form_.PostLinkMessage(message); }

  // The session's receive actions.
  void LinkEstablished() { form_.LinkEstablished(); }
  void ApplyPeerState(const PeerState& state) { form_.ApplyPeerState(state); }
  void PeerRestarted() { form_.PeerRestarted(); }

  // The INI file's switches and the About window's click count (UI thread).
  bool& TrayIconSwitch;
  bool& PipSwitchOff;
  int32_t& TrayClickCount;

 private:
  TKVMForm& form_;
};

}  // namespace halvex::tray::testing
