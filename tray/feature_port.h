// The port a feature object of the tray program gets instead of the main form: the PC, the link
// context, posting a 16-byte link message, its own turn in the transmit rotation, and the program
// state (tray icon index, Mode). Nothing else of another feature is reachable through it.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"
#include "tray/link_context.h"
#include "tray/link_messages.h"
#include "tray/program_state.h"
#include "tray/rotation_turn.h"

namespace halvex::tray {

// Hands a message to the UI message writer; false when it was dropped (any thread).
using LinkPoster = std::function<bool(const LinkMessage&)>;
// KlyDll_SendData on the open channel: queues one 65520-byte packet outside the rotation (null: only
// asks), and returns the library's transmit queue length or a negative error.
using PacketSender = std::function<int32_t(const uint8_t* packet)>;

struct FeaturePort {
  platform::Platform& pc;
  LinkContext& link;
  LinkPoster post;
  RotationTurn turn;
  ProgramState& program;
  PacketSender send_packet;
  // PostLinkMessage without the wait (for the input hooks); unset, it posts with the wait.
  LinkPoster try_post = {};

  bool PostLinkMessage(const LinkMessage& message) const { return post(message); }
  bool TryPostLinkMessage(const LinkMessage& message) const {
    return try_post ? try_post(message) : post(message);
  }
  // Runs a window, menu, tray or clipboard step on the UI thread (at once when already there) and
  // returns when it has run.
  void OnUi(const std::function<void()>& step) const { RunOnUi(pc.ui(), step); }

  // A message box with an OK button. A worker's box is shown by the UI thread while the worker waits:
  // a box of its own would hold the worker, and with it the program's end, until someone answers it.
  // Once the program is ending the UI takes no more steps, so the worker goes on without a box.
  void ShowMessage(const std::string& text) const { ShowMessageOnUi(pc.ui(), text); }
  static void ShowMessageOnUi(platform::Ui& ui, const std::string& text) {
    RunOnUi(ui, [&] { ui.ShowMessageBox(text, "Halvex", platform::message_box::kOk); });
  }

  static void RunOnUi(platform::Ui& ui, const std::function<void()>& step) {
    if (ui.IsUiThread()) {
      step();
    } else {
      ui.Synchronize(step);
    }
  }
};

}  // namespace halvex::tray
