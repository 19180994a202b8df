// A form of the virtual window system: its state under the UI's state lock (so the control side may
// take snapshots from any thread), its controls, and its handlers, which run outside the lock.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_dpi.h"
#include "platform/ui_form_close.h"
#include "platform/virtual/pc/virtual_ui.h"
#include "platform/virtual/pc/virtual_ui_controls.h"
#include "platform/virtual/pc/virtual_ui_image.h"

namespace halvex::platform {

// Holds one window's state, controls and handlers for the virtual window system. The program's
// calls lock the UI's state mutex for a short time, while the methods ending in Locked let the UI
// read the form under a lock it already holds. Handlers are stored under the lock, copied out, and
// run after it is released, so they may freely call the form again. Controls live on the heap and
// share the same mutex, which keeps the references handed to the program valid as more controls
// are added.
class VirtualForm : public Form {
 public:
  VirtualForm(VirtualUi& ui, WindowHandle handle, std::string name, std::string caption,
              const Bounds& bounds);
  ~VirtualForm() override;

  const std::string& Name() const override { return name_; }
  WindowHandle Handle() override { return handle_; }
  void SetMessageHandler(MessageHandler handler) override {
    std::lock_guard lock(ui_.state_mutex_);
    handler_ = std::move(handler);
  }
  void SetOnClose(std::function<void()> on_close) override {
    std::lock_guard lock(ui_.state_mutex_);
    on_close_ = std::move(on_close);
  }
  void Show() override;
  void Hide() override;
  // Blocks the caller in a nested message loop until the form is hidden or the program quits. The
  // show handler runs before the loop starts, so a form that it hides again ends the wait at once.
  // Call it without the state lock, which Show() and Visible() both take.
  void ShowModal() override {
    Show();
    ui_.LoopWhile([this] { return Visible(); });
  }
  void Close() override;
  bool Visible() override {
    std::lock_guard lock(ui_.state_mutex_);
    return visible_;
  }
  // For callers that already hold the state lock, where Visible() would lock it a second time.
  bool VisibleLocked() const { return visible_; }
  void SetCaption(const std::string& caption) override {
    std::lock_guard lock(ui_.state_mutex_);
    caption_ = caption;
  }
  std::string Caption() override {
    std::lock_guard lock(ui_.state_mutex_);
    return caption_;
  }
  void SetBounds(const Bounds& bounds) override;
  Bounds GetBounds() override {
    std::lock_guard lock(ui_.state_mutex_);
    return bounds_;
  }
  Label& AddLabel(const std::string& name, const Bounds& bounds, const std::string& text) override {
    std::lock_guard lock(ui_.state_mutex_);
    labels_.push_back(std::make_unique<VirtualLabel>(ui_.state_mutex_, name, bounds, text));
    // The label has its own allocation, so this reference survives growth of the vector and lasts
    // as long as the form.
    return *labels_.back();
  }
  Button& AddButton(const std::string& name, const Bounds& bounds, const std::string& caption) override {
    std::lock_guard lock(ui_.state_mutex_);
    buttons_.push_back(std::make_unique<VirtualButton>(ui_.state_mutex_, name, bounds, caption));
    return *buttons_.back();
  }
  // The picture is kept by name only, and the unnamed last argument has no effect here. The bounds
  // are stored unscaled; SnapshotLocked scales its copy.
  void AddImage(const std::string& name, const Bounds& bounds, const std::string& picture, bool) override {
    std::lock_guard lock(ui_.state_mutex_);
    images_.push_back({"image", name, "", true, bounds, picture, {}});
  }
  void SetStyle(const FormStyle& style) override;
  // Place and look are not kept, so a memo's snapshot reports empty bounds.
  Memo& AddMemo(const std::string& name, const Bounds&, const MemoLook&) override {
    std::lock_guard lock(ui_.state_mutex_);
    memos_.push_back(std::make_unique<VirtualMemo>(ui_.state_mutex_, name));
    return *memos_.back();
  }
  void AddPicture(const std::string& name, const Bounds&, std::function<Picture(int32_t)> draw) override;
  // The virtual PC's windows have no frame: the client area is the whole window. A change of size
  // runs the resize handler, as SetBounds does.
  void SetClientSize(int32_t width, int32_t height) override {
    // Dpi() releases the lock before SetClientPixels takes it again, so neither method may be
    // called with the lock held.
    int32_t dpi = Dpi();
    SetClientPixels(ScaleForDpi(width, dpi), ScaleForDpi(height, dpi));
  }
  void SetClientPixels(int32_t width, int32_t height) override {
    // Keeps the form's place and changes only its size. The values are pixels already and must not
    // be scaled again.
    Bounds outer = GetBounds();
    SetBounds({outer.left, outer.top, width, height});
  }
  int32_t Dpi() override {
    std::lock_guard lock(ui_.state_mutex_);
    return dpi_;
  }
  // Only records the wish: the form moves the next time it is shown from hidden. SetStyle with a
  // centred style moves it at once.
  void SetCentred(bool centred) override {
    std::lock_guard lock(ui_.state_mutex_);
    centred_ = centred;
  }
  // The form moved to a monitor of another DPI: it takes the suggested bounds, its controls and
  // pictures are laid out for the new DPI, then its resize handler runs.
  void ApplyDpi(int32_t dpi, const Bounds& suggested);
  // The outer bounds Windows suggests for a move to `dpi`: the same place, the size scaled.
  Bounds SuggestedBoundsLocked(int32_t dpi) const;
  void SetColour(uint32_t colour) override {
    std::lock_guard lock(ui_.state_mutex_);
    colour_ = colour;
  }
  ScrollBox& AddScrollBox(const std::string& name) override {
    std::lock_guard lock(ui_.state_mutex_);
    // A form has one scroll box: a second call destroys the first, and references to it with it.
    // The callback takes the state lock through ClientBounds(), so the scroll box must not call it
    // with that lock held. Capturing `this` works because the form owns the box.
    scroll_box_ =
        std::make_unique<VirtualScrollBox>(ui_.state_mutex_, name, [this] { return ClientBounds(); });
    return *scroll_box_;
  }
  void SetSizeable(bool sizeable) override {
    std::lock_guard lock(ui_.state_mutex_);
    sizeable_ = sizeable;
  }
  Bounds ClientBounds() override {
    std::lock_guard lock(ui_.state_mutex_);
    return ClientBoundsLocked();
  }
  void SetOnShow(std::function<void()> on_show) override { SetHandler(on_show_, std::move(on_show)); }
  void SetOnResize(std::function<void()> on_resize) override { SetHandler(on_resize_, std::move(on_resize)); }
  void SetOnMouseWheel(std::function<void(bool)> on_wheel) override {
    SetHandler(on_wheel_, std::move(on_wheel));
  }

  // With the UI's state lock held:
  Bounds ClientBoundsLocked() const { return bounds_; }
  // Looks only at the scroll box's image; pictures added with AddImage are not found here. Null
  // when there is no scroll box, no image in it, or the name differs.
  VirtualImage* FindImageLocked(const std::string& name) const {
    VirtualImage* image = scroll_box_ ? scroll_box_->ImageLocked() : nullptr;
    return image && image->Name() == name ? image : nullptr;
  }
  // Returns a copy, to be run after the lock is released; it is empty when no handler is set.
  std::function<void(bool)> WheelHandlerLocked() const { return on_wheel_; }
  Gauge& AddGauge(const std::string& name, const Bounds&) override {
    // Add takes the lock itself, so this method must not hold it already.
    return Add(gauges_, std::make_unique<VirtualGauge>(ui_.state_mutex_, name));
  }
  Animation& AddFileCopyAnimation(const std::string& name, const Bounds&) override {
    return Add(animations_, std::make_unique<VirtualAnimation>(ui_.state_mutex_, name));
  }
  ListView& AddReportList(const std::string& name, const Bounds&,
                          const std::vector<std::string>& columns) override {
    return Add(lists_, std::make_unique<VirtualListView>(ui_.state_mutex_, name, columns));
  }
  void SetOnFilesDropped(FilesDroppedHandler on_files_dropped) override {
    std::lock_guard lock(ui_.state_mutex_);
    on_files_dropped_ = std::move(on_files_dropped);
  }
  void SetCloseButtonOnly() override {}
  FilesDroppedHandler DropHandlerLocked() const { return on_files_dropped_; }

  // With the UI's state lock held:
  MessageHandler HandlerLocked() const { return handler_; }
  FormSnapshot SnapshotLocked() const;
  // An empty result means no such button, a disabled one, or one without a handler;
  // HasButtonLocked tells the first case from the others. Names are not checked for duplicates,
  // and the first match decides, even when it is disabled.
  std::function<void()> ButtonClickLocked(const std::string& name) const {
    for (const auto& button : buttons_) {
      if (button->Name() == name) return button->ClickableHandlerLocked();
    }
    return {};
  }
  bool HasButtonLocked(const std::string& name) const {
    return std::any_of(buttons_.begin(), buttons_.end(), [&](const auto& b) { return b->Name() == name; });
  }

 private:
  // Takes the slot by reference so that the member is touched only once the lock is held.
  template <typename Handler>
  void SetHandler(Handler& slot, Handler handler) {
    std::lock_guard lock(ui_.state_mutex_);
    slot = std::move(handler);
  }
  // Copies the handler under the lock and runs the copy after releasing it, so the handler may
  // replace itself or call any locking method of the form. The slot is a reference to the member
  // for the same reason: it must not be read before the lock is taken. An empty handler is
  // skipped.
  void RunHandler(const std::function<void()>& slot) {
    std::function<void()> handler;
    {
      std::lock_guard lock(ui_.state_mutex_);
      handler = slot;
    }
    if (handler) handler();
  }
  // The outer size for the style's client area and frame, both at the form's DPI.
  void FitStyleLocked();
  static std::string PictureSize(const std::function<Picture(int32_t)>& draw, int32_t dpi);
  void CentreLocked();
  void SetVisible(bool visible);

  // Must outlive the form: the destructor still locks its mutex and edits its list of forms.
  VirtualUi& ui_;
  const WindowHandle handle_;
  const std::string name_;
  std::string caption_;
  bool visible_ = false;

 public:
  std::string owner_;  // set once at creation

 private:
  // In pixels at dpi_, unlike the controls' bounds, which stay unscaled until a snapshot.
  Bounds bounds_;
  MessageHandler handler_;
  std::function<void()> on_close_;
  FormClose close_;
  std::vector<std::unique_ptr<VirtualLabel>> labels_;
  std::vector<std::unique_ptr<VirtualButton>> buttons_;
  std::vector<ControlSnapshot> images_;  // an image has no state beyond what it was made with
  FormStyle style_;
  uint32_t colour_ = kDefaultColour;
  // Kept apart from style_.centred because SetStyle replaces the whole style; either flag is
  // enough for Show() to centre the form.
  bool centred_ = false;
  // Must not be zero, since SuggestedBoundsLocked divides by it.
  int32_t dpi_;
  std::vector<std::unique_ptr<VirtualMemo>> memos_;
  // The drawing function is kept so that ApplyDpi can measure the picture again. The size is
  // stored with it so that a snapshot, taken under the lock, need not run the program's code.
  struct PictureEntry {
    std::string name;
    std::function<Picture(int32_t)> draw;
    std::string size;  // "WIDTHxHEIGHT" as drawn for the form's DPI
  };
  std::vector<PictureEntry> pictures_;
  // Null until AddScrollBox is called.
  std::unique_ptr<VirtualScrollBox> scroll_box_;
  bool sizeable_ = false;
  std::function<void()> on_show_;
  std::function<void()> on_resize_;
  std::function<void(bool)> on_wheel_;
  std::vector<std::unique_ptr<VirtualGauge>> gauges_;
  std::vector<std::unique_ptr<VirtualAnimation>> animations_;
  std::vector<std::unique_ptr<VirtualListView>> lists_;
  FilesDroppedHandler on_files_dropped_;

  // Shared by gauges, animations and lists. The control is built before the lock is taken, and the
  // returned reference stays valid because the vector moves only the pointers when it grows.
  template <typename Control>
  Control& Add(std::vector<std::unique_ptr<Control>>& controls, std::unique_ptr<Control> control) {
    std::lock_guard lock(ui_.state_mutex_);
    controls.push_back(std::move(control));
    return *controls.back();
  }
};

}  // namespace halvex::platform
