// Screen sharing: the capture thread TSCRThread with its command byte ScrCommand, the screen stream
// decoder (the screen range of the dispatcher) and the picture-in-picture viewer TSCRForm.
//
// Threads: TSCRThread captures and appends chunks at its turn; the receive thread runs ScreenRun and
// ScreenMarker (a header of a new size goes on to the UI thread) and marks the changed rows for
// painting; the viewer lives on the UI thread.
#pragma once

#include <atomic>
#include <memory>

#include "tray/SCRThread.h"
#include "tray/SCRThread_codec.h"
#include "tray/SCRThread_command.h"
#include "tray/SCRThread_viewer.h"
#include "tray/feature_port.h"
#include "tray/link_receiver.h"

namespace halvex::tray {

namespace testing {
class TKVMFormProbe;
}

class ScreenSharing : public ScreenReceiver {
 public:
  explicit ScreenSharing(FeaturePort port);
  ~ScreenSharing() override;

  // The viewer, second of the program's forms.
  void CreateForms();
  void StartThread();
  void RequestTerminate();
  void Join();

  // The capture thread's command (any thread) and the transitions the other features ask for.
  uint8_t ScrCommand() const { return ScrCommand_.Load(); }
  // The capture stops: this side opens its own viewer, the link comes up, the peer takes the
  // keyboard and mouse.
  void StopStream() { ScrCommand_.Stop(); }
  // The screen command of the peer's PeerState (12 or 15; any other is ignored). True when applied.
  bool ApplyPeerCommand(uint8_t command) { return ScrCommand_.ApplyFromPeer(command); }
  // The transfer window opens (the stream pauses unless stopped) and closes (a paused one restarts).
  void PauseForTransfer() { ScrCommand_.PauseUnlessStopped(); }
  void ResumeAfterTransfer() { ScrCommand_.RestartIfPaused(); }

  // UI thread.
  void SetViewerHooks(ViewerHooks hooks) { SCRForm.SetHooks(std::move(hooks)); }
  // Where the viewer shows (PIPX, PIPY, PIPW, PIPH as its outer bounds): read from the settings at the
  // start, kept by the viewer at each close, saved at the program's close.
  platform::Bounds Placement() const { return SCRForm.Placement(); }
  void SetPlacement(const platform::Bounds& placement) { SCRForm.SetPlacement(placement); }
  bool ViewerVisible() { return SCRForm.form().Visible(); }
  TSCRForm& viewer() { return SCRForm; }
  TSCRThread* thread() { return thread_.get(); }
  void CloseViewer();
  void ShowViewerModal();
  // Files dropped on the viewer go to `on_drop` (the file transfer's FilesDropped).
  void SetOnFilesDropped(platform::FilesDroppedHandler on_drop) {
    SCRForm.form().SetOnFilesDropped(std::move(on_drop));
  }

  // The link dropped: the viewer closes (any thread).
  void OnLinkDown();
  // The peer's hello came while linked (receive thread): a viewer that shows asks for the screen again.
  void PeerRestarted();

  // Frames of the peer's screen shown so far (FrameEnd markers while an image is shown; any thread).
  uint64_t FramesShown() const { return frames_shown_.load(); }
  // Of those, the frames that changed pixels of the image.
  uint64_t ChangedFramesShown() const { return changed_frames_shown_.load(); }

  // The screen range of the dispatcher.
  void ScreenRun(std::span<const uint8_t> message) override;
  void ScreenMarker(std::span<const uint8_t> message) override;
  void BlockDone() override;

 private:
  friend class testing::TKVMFormProbe;  // tests set the command byte directly
  ScrCommandOwner& command() { return ScrCommand_; }

  FeaturePort port_;
  TSCRForm SCRForm;
  ScrCommandOwner ScrCommand_;
  std::unique_ptr<TSCRThread> thread_;
  // The receive side: written by the receive thread and by the UI thread while it waits.
  ScreenDecoder decoder_;
  std::atomic<uint64_t> frames_shown_{0};
  std::atomic<uint64_t> changed_frames_shown_{0};
};

}  // namespace halvex::tray
