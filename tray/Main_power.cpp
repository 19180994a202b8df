// The main form's reactions to the system's power events: the peer learns that this PC sleeps, and
// after the wake the link starts afresh and the cable is looked at again.
#include <vector>

#include "platform/deadline.h"
#include "tray/Main.h"

namespace halvex::tray {

void TKVMForm::OnPowerBroadcast(uintptr_t event) {
  switch (event) {
    case platform::power_event::kQuerySuspend:  // Windows XP and before only
      if (link().LinkUp.load()) {
        PostLinkMessage(messages::SuspendQuery());
        peer_told_of_suspend_ = true;
        AwaitPostedSent(kSuspendNoticeDrainMs);
      }
      break;
    case platform::power_event::kSuspend:
      OnSuspend();
      break;
    case platform::power_event::kResumeAutomatic:
    case platform::power_event::kResumeSuspend:
      OnResume(event);
      break;
    default:
      break;
  }
}

// Since Windows Vista no query comes first: the suspend is the only notice, and the peer is told here
// that this side goes (it drops its link state, as at the query).
void TKVMForm::OnSuspend() {
  resumed_since_suspend_ = false;
  const bool sharing_from_here = TrayIndex() == tray_icon::kKmSharing && !km_.MouseHideVisible();
  const bool tell_link = link().LinkUp.load() && !peer_told_of_suspend_;
  // Nothing this side forwarded stays held over there while this PC sleeps.
  km_.ReleaseForwardedInput();
  if (sharing_from_here) PostLinkMessage(EncodePeerSuspending());
  if (tell_link) PostLinkMessage(messages::SuspendQuery());
  if (sharing_from_here || tell_link) AwaitPostedSent(kSuspendNoticeDrainMs);
  if (sharing_from_here) SetTrayIndex(tray_icon::kCableReady);
}

// Every wake sends the automatic resume, and the user's wake the other one after it: the cable is
// looked at once per wake (also on a Modern Standby PC that sent no suspend).
void TKVMForm::OnResume(uintptr_t event) {
  if (event == platform::power_event::kResumeSuspend && resumed_since_suspend_) return;
  resumed_since_suspend_ = event == platform::power_event::kResumeAutomatic;
  peer_told_of_suspend_ = false;
  RecheckCable();
}

void TKVMForm::RecheckCable() {
  // The peer was told that this side went, or saw it go quiet: this side's link state is stale.
  if (link().LinkUp.load()) DropLinkState(LinkDrop::kLinkLost);
  std::vector<char> buffer(10240, 0);
  library_.ReadDeviceInfo(buffer.data(), static_cast<int32_t>(buffer.size()));
  buffer.back() = 0;
  std::string id;
  if (!ExtractXmlValue(buffer.data(), "klydevid", &id)) {
    // Unplugged while the PC slept.
    drive_.Close();
    SetTrayIndex(tray_icon::kNoCable);
    nKMS->SetEnabled(false);
    SW_A->SetEnabled(false);
    SW_KVM->SetEnabled(false);
    return;
  }
  OnDeviceArrival();
  link_.StartSync();
}

void TKVMForm::AwaitPostedSent(uint32_t limit_ms) {
  const platform::Deadline deadline(pc_.clock(), limit_ms);
  link_.AwaitGoodbyeSent(deadline.RemainingMs());
  link_.AwaitTransmitQueueEmpty(deadline.RemainingMs());
}

}  // namespace halvex::tray
