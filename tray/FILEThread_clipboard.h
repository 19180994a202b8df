// The clipboard watcher and the peer's clipboard text, both on the UI thread. A copy is never lost
// without a word: a clipboard another program holds open past the facet's short retry is tried again
// on a timer, and after kClipboardRetries the user is told. What goes to the peer is what is on the
// clipboard when it goes: a copy made while the link was down is read again at link-up, and content
// that its program marked as private (a password manager's) never goes.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/clipboard.h"
#include "platform/ui.h"

namespace halvex::tray {

inline constexpr uint32_t kClipboardRetryMs = 500;
inline constexpr int kClipboardRetries = 10;  // five seconds

inline constexpr const char* kCopyNotSentText =
    "The clipboard was held by another program: the text copied was not sent to the other PC.";
inline constexpr const char* kPeerTextNotPastedText =
    "The clipboard was held by another program: the text copied on the other PC is not on this "
    "PC's clipboard.";

class ClipboardWatcher {
 public:
  // How the watcher reaches the rest of the program; every call comes on the UI thread.
  class Port {
   public:
    virtual ~Port() = default;
    // Queues the copied text for the peer, in place of any text still waiting (ClipboardPending).
    virtual void QueueText(const std::u16string& text) = 0;
    // The text waiting is no longer on the clipboard: it does not go.
    virtual void WithdrawText() = 0;
    // Tells the user, without holding the caller.
    virtual void Tell(const std::string& text) = 0;
  };

  ClipboardWatcher(platform::Clipboard& clipboard, platform::Ui& ui, Port& port)
      : clipboard_(clipboard), ui_(ui), port_(port) {}
  ~ClipboardWatcher();

  // Registers for change events (UI thread); the registration's own event is not a copy.
  void Start();
  void Stop();
  // The clipboard changed.
  void OnChange();
  // The link came up while a copied text waited: it goes only if it is still on the clipboard.
  void OnLinkUp(bool text_waiting);
  // The peer's ClipboardText (kind 1).
  void SetFromPeer(const std::u16string& text);
  bool ClipboardFromPeer() const { return from_peer_.load(); }

 private:
  void TakeCopy();
  bool PastePeerText();
  void ArmRetry();
  void RetryTick();

  platform::Clipboard& clipboard_;
  platform::Ui& ui_;
  Port& port_;
  // When set, the next change event is this program's own paste of the peer's text.
  std::atomic<bool> from_peer_{false};
  bool copy_waiting_ = false;                   // a copy that could not be read yet
  std::optional<std::u16string> peer_waiting_;  // the peer's text that could not be pasted yet
  int retries_left_ = 0;
  std::unique_ptr<platform::Timer> retry_timer_;
};

}  // namespace halvex::tray
