// Keyboard/mouse sharing: the sharing state (KmState), the hidden-pointer window TMouseHide, the
// "Remote control" window TRemoteForm, the input hooks, and the receive actions of EdgeEvent,
// RemoteInput and PeerSuspending (the FB..FD range of the dispatcher).
//
// Threads: the hooks and the windows on the UI thread; the receive actions on the receive thread,
// which hands their window steps to the UI thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "tray/Remote.h"
#include "tray/UMouseHide.h"
#include "tray/UMouseHide_km_state.h"
#include "tray/feature_port.h"
#include "tray/link_receiver.h"

namespace halvex::tray {

class KmSharing : public KmReceiver {
 public:
  explicit KmSharing(FeaturePort port);

  // The two windows, fourth and sixth of the program's forms.
  void CreateMouseHide();
  void CreateRemoteForm();
  // At the main form's creation: reads what the receive actions need of the system.
  void Start();
  // At cable arrival (anew each time) and at close, before the goodbye wait, so system input never
  // waits on a program that is ending. The hooks are installed here once they exist.
  void InstallInputHooks() {}
  void RemoveInputHooks() {}

  KmState& state() { return state_; }
  const KmState& state() const { return state_; }

  // "KM Switch" chosen (UI thread): sharing with the peer program when `linked`, else remote control
  // of the other PC until Shift+Esc.
  void StartFromMenu(bool linked);
  // The peer's PeerState turns sharing on (km mode 2 or 3), after the session has left PIP (any thread).
  void PeerStartsSharing(uint8_t km_mode);
  // The peer's PeerState turns sharing off (km mode 1).
  void PeerStopsSharing();
  // The PIP mode is entered: sharing off and the pointer window hidden.
  void EnterPipMode();

  // Set by PeerSuspending: "KM Switch" wakes the peer first. Returns and clears it.
  bool TakeWakePeerPending() { return WakePeerPending.exchange(false); }
  bool WakePeerIsPending() const { return WakePeerPending.load(); }

  // UI thread.
  bool MouseHideVisible() const { return MouseHide.form->Visible(); }
  bool RemoteFormVisible() const { return RemoteForm.form->Visible(); }
  void HideRemoteForm() { RemoteForm.form->Hide(); }
  // Files dragged here and carried over the edge onto TMouseHide go to `on_drop`.
  void SetOnFilesDropped(platform::FilesDroppedHandler on_drop) {
    MouseHide.form->SetOnFilesDropped(std::move(on_drop));
  }

  // Brings Scroll, Caps and Num Lock to the bits of `mask`.
  void SetLockKeys(uint8_t mask);
  void ParkCursor();
  void CentreCursor();

  // The link dropped: sharing off, the pointer window hidden (any thread).
  void OnLinkDown();

  // FB..FD of the dispatcher.
  void ApplyEdgeEvent(const EdgeEvent& event) override;
  void ApplyRemoteInput(const RemoteInput& input) override;
  void PeerSuspending() override;

 private:
  platform::ScreenMetrics Screen() { return port_.pc.input().Screen(); }
  void ShowMouseHide(bool show);

  FeaturePort port_;
  KmState state_;
  TMouseHide MouseHide;
  TRemoteForm RemoteForm;
  std::atomic<bool> WakePeerPending{false};
  uint32_t SystemLcid = 0;
};

}  // namespace halvex::tray
