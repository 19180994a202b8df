// The five forms beside the main form, as far as the link and the shell use them: each a platform form
// with the flags the other threads read and write. Their own behaviour (the PIP viewer, the hidden
// pointer, the remote-control window, the file and transfer windows) is built on these.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/files.h"
#include "platform/ui.h"

namespace halvex::tray {

// The PIP viewer and the keyboard/mouse sharing state.
struct TSCRForm {
  std::unique_ptr<platform::Form> form;
  std::atomic<bool> KmArmed{false};
  std::atomic<bool> KmOnPeer{false};
  std::atomic<bool> EdgeSwitching{false};
  std::atomic<bool> EdgeEntering{false};
  std::atomic<bool> PipControl{false};
};

// The drop target and the clipboard watcher's state.
struct TFileForm {
  std::unique_ptr<platform::Form> form;
  std::atomic<bool> ClipboardFromPeer{false};
};

// The window that hides the pointer while this PC's input goes to the peer.
struct TMouseHide {
  std::unique_ptr<platform::Form> form;
};

struct TTransferForm {
  std::unique_ptr<platform::Form> form;
};

// The "Remote control" window shown while the input goes to a peer that runs no tray program.
struct TRemoteForm {
  std::unique_ptr<platform::Form> form;
};

}  // namespace halvex::tray
