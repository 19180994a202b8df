// The session's receive actions: the link coming up and the peer's PeerState, which steers every
// feature. Window and menu steps run on the UI thread while the receive thread waits.
#include "tray/Main.h"

namespace halvex::tray {

void TKVMForm::LinkEstablished() {
  link().LinkUp.store(true);
  nPIP->SetEnabled(true);
  // Sharing sends its reports on the drive; without the rights to open it, it cannot start.
  nKMS->SetEnabled(!drive_.RightsMissing.load());
  if (km_.RemoteFormVisible()) {
    km_.HideRemoteForm();
    PostLinkMessage(messages::RemoteFormLinked());
    return;
  }
  if (TrayIndex() != tray_icon::kCableReady) return;
  if (program_.Mode.load() == program_mode::kPip) {
    screen_.StopStream();
    km_.StopSharing();
    SetTrayIndex(tray_icon::kPip);
  } else if (program_.Mode.load() == program_mode::kKmSwitch) {
    nKMSClick();
  }
}

// The link stays: the new program is answered with a sync block, a file coming in from the old one is
// cut, and a viewer that shows the peer asks the new one for its screen. Keyboard/mouse sharing ends
// as at a link drop and, when this side's user chose "KM Switch", starts again as at a link-up: left
// as it was, a pointer sent over to the old program would stay there, with nobody to send it back.
void TKVMForm::PeerRestarted() {
  screen_.PeerRestarted();
  files_.PeerRestarted();
  if (!km_.PeerRestarted()) return;
  if (program_.Mode.load() == program_mode::kKmSwitch) {
    OnUi([this] { nKMSClick(); });
  } else if (TrayIndex() == tray_icon::kKmSharing) {
    SetTrayIndex(tray_icon::kCableReady);
  }
}

void TKVMForm::ApplyPeerState(const PeerState& s) {
  if (s.tray_icon != 0) SetTrayIndex(s.tray_icon);
  // 0 leaves the stream alone; 12 and 15 are the commands a peer sends, and any other value is ignored
  // (stored, 0 or 1 would start a stream without its whole first frame, others would stall it).
  if (s.screen_command == scr_command::kRestart || s.screen_command == scr_command::kStopped) {
    if (s.screen_command == scr_command::kRestart) {
      OnUi([this] {
        nPIP->SetEnabled(true);
        screen_.CloseViewer();
      });
      program_.Mode.store(program_mode::kPip);
      km_.EnterPipMode();
    }
    screen_.ApplyPeerCommand(s.screen_command);
  }
  if (s.km_mode == km_mode::kOff) {
    km_.PeerStopsSharing();
  } else if (s.km_mode >= km_mode::kOnParked) {
    // The peer's keyboard and mouse are the shared ones: the peer starts the sharing again at the next
    // link-up, so this side keeps no mode to restore. Restoring "KM Switch" here too would have each
    // side park the other's pointer.
    program_.Mode.store(program_mode::kNone);
    program_.SetPipControl(false);
    OnUi([this] { screen_.CloseViewer(); });
    screen_.StopStream();
    km_.PeerStartsSharing(s.km_mode);
  }
  if (s.link_control != 0) {
    SetTrayIndex(tray_icon::kCableReady);
    if (s.link_control == link_control::kCloseProgram) {
      pc_.ui().PostWindowMessage(form_->Handle(), platform::window_message::kClose, 0, 0);
    } else {
      DropLinkState(LinkDrop::kPeerDropped);
    }
    km_.CentreCursor();
  }
}

}  // namespace halvex::tray
