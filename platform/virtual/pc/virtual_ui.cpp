#include "platform/virtual/pc/virtual_ui.h"

#include <algorithm>

#include "platform/ui_dpi.h"
#include "platform/virtual/pc/virtual_ui_controls.h"

namespace halvex::platform {
namespace {

// The answer of the first button of a message box style, as a user pressing Enter gives.
int FirstButtonAnswer(uint32_t style) {
  switch (style & 0xF) {
    case 2:  // abort, retry, ignore
      return 3;
    case 3:  // yes, no, cancel
    case message_box::kYesNo:
      return message_box::kAnswerYes;
    case 5:  // retry, cancel
      return 4;
    default:
      return message_box::kAnswerOk;
  }
}

constexpr uint32_t kLoopWaitCapMs = 100;
constexpr size_t kMessageBoxesKept = 1000;
constexpr size_t kAnswersQueued = 100;

}  // namespace

class VirtualLabel : public Label {
 public:
  VirtualLabel(std::mutex& mutex, std::string name, const Bounds& bounds, std::string text)
      : mutex_(mutex), name_(std::move(name)), bounds_(bounds), text_(std::move(text)) {}
  const std::string& Name() const override { return name_; }
  void SetText(const std::string& text) override {
    std::lock_guard lock(mutex_);
    text_ = text;
  }
  std::string Text() override {
    std::lock_guard lock(mutex_);
    return text_;
  }
  const std::string& TextLocked() const { return text_; }
  // At `dpi`, grown to the text, never below the place the form gave it.
  Bounds BoundsLocked(int32_t dpi) const {
    Bounds b = ScaleForDpi(bounds_, dpi);
    b.width = std::max(b.width,
                       static_cast<int32_t>(text_.size()) * ScaleForDpi(virtual_frame::kLabelCharWidth, dpi));
    return b;
  }

 private:
  std::mutex& mutex_;
  const std::string name_;
  const Bounds bounds_;
  std::string text_;
};

class VirtualButton : public Button {
 public:
  VirtualButton(std::mutex& mutex, std::string name, const Bounds& bounds, std::string caption)
      : mutex_(mutex), name_(std::move(name)), bounds_(bounds), caption_(std::move(caption)) {}
  const std::string& Name() const override { return name_; }
  void SetCaption(const std::string& caption) override {
    std::lock_guard lock(mutex_);
    caption_ = caption;
  }
  std::string Caption() override {
    std::lock_guard lock(mutex_);
    return caption_;
  }
  void SetOnClick(std::function<void()> on_click) override {
    std::lock_guard lock(mutex_);
    on_click_ = std::move(on_click);
  }
  void SetGlyph(const std::string& icon) override {
    std::lock_guard lock(mutex_);
    glyph_ = icon;
  }
  ControlSnapshot SnapshotLocked(int32_t dpi) const {
    return {"button", name_, caption_, enabled_, ScaleForDpi(bounds_, dpi), glyph_, {}};
  }
  const std::function<void()>& OnClickLocked() const { return on_click_; }
  void SetEnabled(bool enabled) override {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
  }
  bool Enabled() override {
    std::lock_guard lock(mutex_);
    return enabled_;
  }
  void SetFlatLook(const TextLook&) override {}  // nothing is drawn on the virtual PC
  const std::string& CaptionLocked() const { return caption_; }
  bool EnabledLocked() const { return enabled_; }
  // The click handler when the button can be clicked now.
  std::function<void()> ClickableHandlerLocked() const {
    return enabled_ ? on_click_ : std::function<void()>{};
  }

 private:
  std::mutex& mutex_;
  const std::string name_;
  const Bounds bounds_;
  std::string caption_;
  std::string glyph_;
  bool enabled_ = true;
  std::function<void()> on_click_;
};

class VirtualMemo : public Memo {
 public:
  VirtualMemo(std::mutex& mutex, std::string name) : mutex_(mutex), name_(std::move(name)) {}
  const std::string& Name() const override { return name_; }
  void Clear() override {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  void AppendLine(const std::string& line) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  std::vector<std::string> Lines() override {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::string TextLocked() const {
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    return text;
  }

 private:
  std::mutex& mutex_;
  const std::string name_;
  std::vector<std::string> lines_;
};

class VirtualUi::LoopScope {
 public:
  explicit LoopScope(VirtualUi& ui) : ui_(ui), previous_(ui.loop_thread_.load()) {
    ui_.loop_thread_.store(std::this_thread::get_id());
    ++ui_.loop_depth_;
  }
  ~LoopScope() {
    --ui_.loop_depth_;
    ui_.loop_thread_.store(previous_);
  }

 private:
  VirtualUi& ui_;
  std::thread::id previous_;
};

class VirtualForm : public Form {
 public:
  VirtualForm(VirtualUi& ui, WindowHandle handle, std::string name, std::string caption, const Bounds& bounds)
      : ui_(ui),
        handle_(handle),
        name_(std::move(name)),
        caption_(std::move(caption)),
        bounds_(bounds),
        dpi_(ui.dpi_) {}
  ~VirtualForm() override {
    std::lock_guard lock(ui_.state_mutex_);
    std::erase(ui_.forms_, this);
    if (ui_.forms_.empty()) ui_.forms_thread_.store(std::thread::id{});
  }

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
  void Show() override {
    bool was_visible = Visible();
    {
      std::lock_guard lock(ui_.state_mutex_);
      // Placed anew at each showing: the screen or its DPI may have changed since.
      if (!was_visible && (style_.centred || centred_)) CentreLocked();
    }
    SetVisible(true);
    {
      std::lock_guard lock(ui_.state_mutex_);
      if (!style_.no_activate) ui_.active_form_ = handle_;
    }
    if (!was_visible) RunHandler(on_show_);
  }
  void Hide() override {
    SetVisible(false);
    std::lock_guard lock(ui_.state_mutex_);
    if (ui_.active_form_ == handle_) ui_.active_form_ = 0;
  }
  void ShowModal() override {
    Show();
    VirtualUi::LoopScope scope(ui_);
    while (Visible() && !ui_.quit_.load()) {
      if (!ui_.Pump()) ui_.tasks_.WaitForTask(ui_.MsUntilNextTimer());
    }
  }
  void Close() override {
    if (closing_) return;
    closing_ = true;
    struct Reopen {
      bool& closing;
      ~Reopen() { closing = false; }
    } reopen{closing_};
    std::function<void()> on_close;
    {
      std::lock_guard lock(ui_.state_mutex_);
      on_close = on_close_;
    }
    if (on_close) on_close();
    Hide();
  }
  bool Visible() override {
    std::lock_guard lock(ui_.state_mutex_);
    return visible_;
  }
  bool VisibleLocked() const { return visible_; }
  void SetCaption(const std::string& caption) override {
    std::lock_guard lock(ui_.state_mutex_);
    caption_ = caption;
  }
  std::string Caption() override {
    std::lock_guard lock(ui_.state_mutex_);
    return caption_;
  }
  void SetBounds(const Bounds& bounds) override {
    bool resized = false;
    {
      std::lock_guard lock(ui_.state_mutex_);
      resized = bounds.width != bounds_.width || bounds.height != bounds_.height;
      bounds_ = bounds;
    }
    if (resized) RunHandler(on_resize_);
  }
  Bounds GetBounds() override {
    std::lock_guard lock(ui_.state_mutex_);
    return bounds_;
  }
  Label& AddLabel(const std::string& name, const Bounds& bounds, const std::string& text) override {
    std::lock_guard lock(ui_.state_mutex_);
    labels_.push_back(std::make_unique<VirtualLabel>(ui_.state_mutex_, name, bounds, text));
    return *labels_.back();
  }
  Button& AddButton(const std::string& name, const Bounds& bounds, const std::string& caption) override {
    std::lock_guard lock(ui_.state_mutex_);
    buttons_.push_back(std::make_unique<VirtualButton>(ui_.state_mutex_, name, bounds, caption));
    return *buttons_.back();
  }
  void AddImage(const std::string& name, const Bounds& bounds, const std::string& picture, bool) override {
    std::lock_guard lock(ui_.state_mutex_);
    images_.push_back({"image", name, "", true, bounds, picture, {}});
  }
  void SetStyle(const FormStyle& style) override {
    std::lock_guard lock(ui_.state_mutex_);
    style_ = style;
    FitStyleLocked();
    if (style.centred) CentreLocked();
  }
  Memo& AddMemo(const std::string& name, const Bounds&, const MemoLook&) override {
    std::lock_guard lock(ui_.state_mutex_);
    memos_.push_back(std::make_unique<VirtualMemo>(ui_.state_mutex_, name));
    return *memos_.back();
  }
  void AddPicture(const std::string& name, const Bounds&, std::function<Picture(int32_t)> draw) override {
    std::string size = PictureSize(draw, Dpi());  // the program's drawing runs outside the lock
    std::lock_guard lock(ui_.state_mutex_);
    pictures_.push_back({name, std::move(draw), size});
  }
  // The virtual PC's windows have no frame: the client area is the whole window. A change of size
  // runs the resize handler, as SetBounds does.
  void SetClientSize(int32_t width, int32_t height) override {
    int32_t dpi = Dpi();
    SetClientPixels(ScaleForDpi(width, dpi), ScaleForDpi(height, dpi));
  }
  void SetClientPixels(int32_t width, int32_t height) override {
    Bounds outer = GetBounds();
    SetBounds({outer.left, outer.top, width, height});
  }
  int32_t Dpi() override {
    std::lock_guard lock(ui_.state_mutex_);
    return dpi_;
  }
  void SetCentred(bool centred) override {
    std::lock_guard lock(ui_.state_mutex_);
    centred_ = centred;
  }
  // The form moved to a monitor of another DPI: it takes the suggested bounds, its controls and
  // pictures are laid out for the new DPI, then its resize handler runs.
  void ApplyDpi(int32_t dpi, const Bounds& suggested) {
    std::vector<std::function<Picture(int32_t)>> draws;
    {
      std::lock_guard lock(ui_.state_mutex_);
      dpi_ = dpi;
      bounds_ = suggested;
      for (const auto& picture : pictures_) draws.push_back(picture.draw);
    }
    std::vector<std::string> sizes;
    for (const auto& draw : draws) sizes.push_back(PictureSize(draw, dpi));
    {
      std::lock_guard lock(ui_.state_mutex_);
      for (size_t i = 0; i < sizes.size() && i < pictures_.size(); ++i) pictures_[i].size = sizes[i];
    }
    RunHandler(on_resize_);
  }
  // The outer bounds Windows suggests for a move to `dpi`: the same place, the size scaled.
  Bounds SuggestedBoundsLocked(int32_t dpi) const {
    Bounds b = bounds_;
    b.width = static_cast<int32_t>(int64_t{b.width} * dpi / dpi_);
    b.height = static_cast<int32_t>(int64_t{b.height} * dpi / dpi_);
    return b;
  }
  void SetColour(uint32_t colour) override {
    std::lock_guard lock(ui_.state_mutex_);
    colour_ = colour;
  }
  ScrollBox& AddScrollBox(const std::string& name) override {
    std::lock_guard lock(ui_.state_mutex_);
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
  VirtualImage* FindImageLocked(const std::string& name) const {
    VirtualImage* image = scroll_box_ ? scroll_box_->ImageLocked() : nullptr;
    return image && image->Name() == name ? image : nullptr;
  }
  std::function<void(bool)> WheelHandlerLocked() const { return on_wheel_; }
  Gauge& AddGauge(const std::string& name, const Bounds&) override {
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
  FormSnapshot SnapshotLocked() const {
    FormSnapshot snapshot{name_,
                          handle_,
                          caption_,
                          visible_,
                          bounds_,
                          images_,
                          style_,
                          false,
                          colour_,
                          owner_,
                          ui_.active_form_ == handle_};
    for (auto& image : snapshot.controls) image.bounds = ScaleForDpi(image.bounds, dpi_);
    for (const auto& label : labels_)
      snapshot.controls.push_back(
          {"label", label->Name(), label->TextLocked(), true, label->BoundsLocked(dpi_), "", {}});
    for (const auto& button : buttons_) snapshot.controls.push_back(button->SnapshotLocked(dpi_));
    for (const auto& memo : memos_)
      snapshot.controls.push_back({"memo", memo->Name(), memo->TextLocked(), true, {}, "", {}});
    for (const auto& picture : pictures_)
      snapshot.controls.push_back({"picture", picture.name, picture.size, true, {}, "", {}});
    for (const auto& gauge : gauges_) snapshot.controls.push_back(gauge->SnapshotLocked());
    for (const auto& animation : animations_) snapshot.controls.push_back(animation->SnapshotLocked());
    for (const auto& list : lists_) snapshot.controls.push_back(list->SnapshotLocked());
    snapshot.accepts_drops = static_cast<bool>(on_files_dropped_);
    snapshot.colour = colour_;
    snapshot.dpi = dpi_;
    return snapshot;
  }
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
  template <typename Handler>
  void SetHandler(Handler& slot, Handler handler) {
    std::lock_guard lock(ui_.state_mutex_);
    slot = std::move(handler);
  }
  void RunHandler(const std::function<void()>& slot) {
    std::function<void()> handler;
    {
      std::lock_guard lock(ui_.state_mutex_);
      handler = slot;
    }
    if (handler) handler();
  }
  // The outer size for the style's client area and frame, both at the form's DPI.
  void FitStyleLocked() {
    using namespace virtual_frame;
    int32_t frame =
        ScaleForDpi(kBorder + (style_.border == FormBorder::kSizeable ? kSizeableExtra : 0), dpi_);
    bounds_.width = ScaleForDpi(style_.client_width, dpi_) + 2 * frame;
    bounds_.height = ScaleForDpi(style_.client_height, dpi_) + 2 * frame + ScaleForDpi(kCaption, dpi_);
  }
  static std::string PictureSize(const std::function<Picture(int32_t)>& draw, int32_t dpi) {
    Picture picture = draw ? draw(dpi) : Picture{};
    return std::to_string(picture.width) + "x" + std::to_string(picture.height);
  }
  void CentreLocked() {
    const Bounds& primary = ui_.monitors_.front();
    bounds_.left = primary.left + (primary.width - bounds_.width) / 2;
    bounds_.top = primary.top + (primary.height - bounds_.height) / 2;
  }
  void SetVisible(bool visible) {
    {
      std::lock_guard lock(ui_.state_mutex_);
      visible_ = visible;
      if (!visible && ui_.active_form_ == handle_) ui_.active_form_ = 0;
    }
    ui_.tasks_.Notify();  // a modal loop waits for its form to hide
  }

  VirtualUi& ui_;
  const WindowHandle handle_;
  const std::string name_;
  std::string caption_;
  bool visible_ = false;

 public:
  std::string owner_;  // set once at creation

 private:
  Bounds bounds_;
  MessageHandler handler_;
  std::function<void()> on_close_;
  bool closing_ = false;  // UI thread only
  std::vector<std::unique_ptr<VirtualLabel>> labels_;
  std::vector<std::unique_ptr<VirtualButton>> buttons_;
  std::vector<ControlSnapshot> images_;  // an image has no state beyond what it was made with
  FormStyle style_;
  uint32_t colour_ = kDefaultColour;
  bool centred_ = false;
  int32_t dpi_;
  std::vector<std::unique_ptr<VirtualMemo>> memos_;
  struct PictureEntry {
    std::string name;
    std::function<Picture(int32_t)> draw;
    std::string size;  // "WIDTHxHEIGHT" as drawn for the form's DPI
  };
  std::vector<PictureEntry> pictures_;
  std::unique_ptr<VirtualScrollBox> scroll_box_;
  bool sizeable_ = false;
  std::function<void()> on_show_;
  std::function<void()> on_resize_;
  std::function<void(bool)> on_wheel_;
  std::vector<std::unique_ptr<VirtualGauge>> gauges_;
  std::vector<std::unique_ptr<VirtualAnimation>> animations_;
  std::vector<std::unique_ptr<VirtualListView>> lists_;
  FilesDroppedHandler on_files_dropped_;

  template <typename Control>
  Control& Add(std::vector<std::unique_ptr<Control>>& controls, std::unique_ptr<Control> control) {
    std::lock_guard lock(ui_.state_mutex_);
    controls.push_back(std::move(control));
    return *controls.back();
  }
};

class VirtualTrayIcon : public TrayIcon {
 public:
  VirtualTrayIcon(VirtualUi& ui, std::string hint) : ui_(ui), hint_(std::move(hint)) {}
  ~VirtualTrayIcon() override {
    std::lock_guard lock(ui_.state_mutex_);
    std::erase(ui_.trays_, this);
  }
  void SetImages(const std::string& image_list) override {
    std::lock_guard lock(ui_.state_mutex_);
    image_list_ = image_list;
  }
  void SetImageIndex(int index) override {
    std::lock_guard lock(ui_.state_mutex_);
    image_index_ = index;
  }
  int ImageIndex() override {
    std::lock_guard lock(ui_.state_mutex_);
    return image_index_;
  }
  void SetHint(const std::string& hint) override {
    std::lock_guard lock(ui_.state_mutex_);
    hint_ = hint;
  }
  void SetVisible(bool visible) override {
    bool refused = false;
    {
      std::lock_guard lock(ui_.state_mutex_);
      visible_ = visible;
      if (!visible) in_shell_ = false;
      refused = !ui_.AddToShellLocked(*this);
    }
    if (refused) ui_.tray_retry_->SetEnabled(true);
  }
  bool Visible() override {
    std::lock_guard lock(ui_.state_mutex_);
    return visible_;
  }
  void SetOnClick(std::function<void()> on_click) override {
    std::lock_guard lock(ui_.state_mutex_);
    on_click_ = std::move(on_click);
  }
  void SetOnDoubleClick(std::function<void()> on_double_click) override {
    std::lock_guard lock(ui_.state_mutex_);
    on_double_click_ = std::move(on_double_click);
  }
  MenuItem& AddMenuItem(const std::string& name, const std::string& caption) override {
    std::lock_guard lock(ui_.state_mutex_);
    items_.push_back(std::make_unique<MenuItemState>(ui_.state_mutex_, name, caption));
    return *items_.back();
  }
  MenuItem* FindMenuItem(const std::string& name) override {
    std::lock_guard lock(ui_.state_mutex_);
    return FindLocked(name);
  }
  void ShowBalloon(const std::string& title, const std::string& text) override {
    std::lock_guard lock(ui_.state_mutex_);
    pending_balloon_ = BalloonRecord{title, text};
    if (in_shell_) ShowPendingBalloonLocked();
  }
  // The shell's side.
  bool WantsShellLocked() const { return visible_ && !in_shell_; }
  void EnterShellLocked() {
    in_shell_ = true;
    ShowPendingBalloonLocked();
  }
  void LeaveShellLocked() { in_shell_ = false; }

  MenuItemState* FindLocked(const std::string& name) const {
    for (const auto& item : items_) {
      if (item->Name() == name) return item.get();
    }
    return nullptr;
  }
  TraySnapshot SnapshotLocked() const {
    TraySnapshot snapshot{hint_, visible_, image_index_, image_list_, {}, in_shell_, balloons_};
    for (const auto& item : items_) snapshot.menu.push_back(item->SnapshotLocked());
    return snapshot;
  }
  std::function<void()> ClickHandlerLocked(bool double_click) const {
    if (!visible_ || !in_shell_) return {};  // an icon the shell does not show takes no clicks
    return double_click ? on_double_click_ : on_click_;
  }

 private:
  VirtualUi& ui_;
  std::string hint_;
  bool visible_ = true;
  int image_index_ = 0;
  std::string image_list_;
  std::function<void()> on_click_;
  std::function<void()> on_double_click_;
  std::vector<std::unique_ptr<MenuItemState>> items_;
  bool in_shell_ = false;
  std::optional<BalloonRecord> pending_balloon_;
  std::vector<BalloonRecord> balloons_;

  void ShowPendingBalloonLocked() {
    if (pending_balloon_) balloons_.push_back(*pending_balloon_);
    pending_balloon_.reset();
  }
};

class VirtualTimer : public Timer {
 public:
  VirtualTimer(VirtualUi& ui, uint64_t id) : ui_(ui), id_(id) {}
  ~VirtualTimer() override {
    std::lock_guard lock(ui_.state_mutex_);
    ui_.timers_.erase(id_);
  }
  void SetInterval(uint32_t milliseconds) override {
    Update([&](VirtualUi::TimerEntry& entry) { entry.interval_ms = ui_.TimerPeriodMs(milliseconds); });
  }
  void SetEnabled(bool enabled) override {
    Update([&](VirtualUi::TimerEntry& entry) { entry.enabled = enabled; });
  }
  bool Enabled() override {
    std::lock_guard lock(ui_.state_mutex_);
    return ui_.timers_.at(id_).enabled;
  }

 private:
  // Every change restarts the period, as re-arming a system timer does.
  template <typename Change>
  void Update(Change change) {
    {
      std::lock_guard lock(ui_.state_mutex_);
      auto& entry = ui_.timers_.at(id_);
      change(entry);
      entry.due_ms = ui_.clock_.NowMs() + entry.interval_ms;
    }
    ui_.tasks_.Notify();
  }

  VirtualUi& ui_;
  const uint64_t id_;
};

VirtualUi::VirtualUi(Clock& clock, TimerTick timer_tick)
    : clock_(clock), timer_tick_(timer_tick), home_thread_(std::this_thread::get_id()) {
  tray_retry_ = CreateTimer(1000, [this] { RetryTrayAdds(); });
}

bool VirtualUi::AddToShellLocked(VirtualTrayIcon& tray) {
  if (!tray.WantsShellLocked()) return true;
  if (!shell_up_) return true;  // no shell to refuse: the "TaskbarCreated" of its start adds it
  if (shell_refusals_ > 0) {
    --shell_refusals_;
    return false;
  }
  tray.EnterShellLocked();
  return true;
}

void VirtualUi::RetryTrayAdds() {
  bool refused = false;
  {
    std::lock_guard lock(state_mutex_);
    for (VirtualTrayIcon* tray : trays_) refused |= !AddToShellLocked(*tray);
  }
  tray_retry_->SetEnabled(refused);
}

void VirtualUi::RestartShell(uint32_t down_ms) {
  {
    std::lock_guard lock(state_mutex_);
    shell_up_ = false;
    for (VirtualTrayIcon* tray : trays_) tray->LeaveShellLocked();
  }
  if (down_ms > 0) clock_.Sleep(down_ms);
  {
    std::lock_guard lock(state_mutex_);
    shell_up_ = true;
  }
  // "TaskbarCreated" reaches the program's windows on its UI thread, where its icons are added again.
  tasks_.Post([this] { RetryTrayAdds(); });
}

void VirtualUi::RefuseTrayAdds(int count) {
  std::lock_guard lock(state_mutex_);
  shell_refusals_ = count;
}

uint32_t VirtualUi::TimerPeriodMs(uint32_t interval_ms) const {
  constexpr uint32_t kUserTimerMinimumMs = 10;
  if (interval_ms == 0) return 0;
  return timer_tick_.RoundUpMs(std::max(interval_ms, kUserTimerMinimumMs));
}

VirtualUi::~VirtualUi() {
  tasks_.Close();
}

void VirtualUi::SetMonitors(std::vector<Bounds> monitors) {
  if (monitors.empty()) return;
  std::lock_guard lock(state_mutex_);
  monitors_ = std::move(monitors);
}

void VirtualUi::SetDpi(int32_t dpi) {
  std::lock_guard lock(state_mutex_);
  dpi_ = dpi > 0 ? dpi : kBaseDpi;
}

std::vector<Bounds> VirtualUi::Monitors() {
  std::lock_guard lock(state_mutex_);
  return monitors_;
}

bool VirtualUi::ChangeDpi(int32_t dpi) {
  if (dpi <= 0) return false;
  SetDpi(dpi);
  // Each form hears of it as a window hears WM_DPICHANGED: its handler first, then the default step.
  return tasks_.Post([this, dpi] {
    std::vector<WindowHandle> handles;
    {
      std::lock_guard lock(state_mutex_);
      for (VirtualForm* form : forms_) handles.push_back(form->Handle());
    }
    for (WindowHandle handle : handles) {
      VirtualForm* form = nullptr;
      MessageHandler handler;
      Bounds suggested;
      {
        std::lock_guard lock(state_mutex_);
        for (VirtualForm* candidate : forms_) {
          if (candidate->Handle() == handle) form = candidate;
        }
        if (!form) continue;
        handler = form->HandlerLocked();
        suggested = form->SuggestedBoundsLocked(dpi);
      }
      intptr_t result = 0;
      WindowMessage message{window_message::kDpiChanged, static_cast<uintptr_t>(dpi) * 0x10001u, 0};
      if (handler && handler(message, &result)) continue;
      form->ApplyDpi(dpi, suggested);
    }
  });
}

int VirtualUi::Run() {
  LoopScope scope(*this);
  while (!quit_.load()) {
    if (!Pump()) tasks_.WaitForTask(MsUntilNextTimer());
  }
  return exit_code_.load();
}

void VirtualUi::ProcessMessages() {
  LoopScope scope(*this);
  // Also what the handlers post meanwhile; bounded, so a handler that keeps posting cannot hold the
  // caller forever.
  for (int round = 0; round < 1000 && !quit_.load() && tasks_.RunPending() > 0; ++round) {
  }
  if (!quit_.load()) RunDueTimers();
}

void VirtualUi::Quit(int exit_code) {
  exit_code_.store(exit_code);
  quit_.store(true);
  tasks_.Close();
}

bool VirtualUi::IsUiThread() {
  if (loop_depth_.load() > 0) return loop_thread_.load() == std::this_thread::get_id();
  // Between creating its forms and running its loop a program's thread is already the UI thread: a
  // test thread that waits for the UI then must not run the program's handlers itself.
  std::thread::id forms_thread = forms_thread_.load();
  return std::this_thread::get_id() == (forms_thread != std::thread::id{} ? forms_thread : home_thread_);
}

bool VirtualUi::PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  {
    std::lock_guard lock(state_mutex_);
    if (std::none_of(forms_.begin(), forms_.end(), [&](VirtualForm* f) { return f->Handle() == window; })) {
      return false;
    }
  }
  WindowMessage posted{message, wparam, lparam};
  // After Quit nobody handles messages any more; the post still counts as delivered to a live window.
  tasks_.Post([this, window, posted] {
    intptr_t result = 0;
    Dispatch(window, posted, &result);
  });
  return true;
}

bool VirtualUi::Synchronize(const std::function<void()>& step) {
  if (IsUiThread()) {
    step();
    return true;
  }
  return tasks_.Call(step) == UiTaskQueue::CallResult::kDone;
}

UiTaskQueue::CallResult VirtualUi::SynchronizeWithin(std::function<void()> step, uint32_t timeout_ms) {
  if (IsUiThread()) {
    step();
    return UiTaskQueue::CallResult::kDone;
  }
  return tasks_.Call(std::move(step), timeout_ms);
}

int VirtualUi::ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) {
  const bool on_ui_thread = IsUiThread();
  std::lock_guard lock(state_mutex_);
  int answer = FirstButtonAnswer(style);
  if (!queued_answers_.empty()) {
    answer = queued_answers_.front();
    queued_answers_.pop_front();
  }
  // Only the newest are kept: a program may repeat a box in a loop.
  if (message_boxes_.size() >= kMessageBoxesKept) message_boxes_.erase(message_boxes_.begin());
  std::string owner;
  for (VirtualForm* form : forms_) {
    if (form->VisibleLocked()) {
      owner = form->Name();
      break;
    }
  }
  message_boxes_.push_back({text, caption, style, answer, on_ui_thread, owner});
  return answer;
}

std::unique_ptr<Form> VirtualUi::CreateForm(const std::string& name, const std::string& caption,
                                            const Bounds& bounds) {
  std::lock_guard lock(state_mutex_);
  WindowHandle handle = next_handle_;
  next_handle_ += 0x10;
  auto form = std::make_unique<VirtualForm>(*this, handle, name, caption, bounds);
  if (!forms_.empty()) form->owner_ = forms_.front()->Name();
  if (forms_.empty()) forms_thread_.store(std::this_thread::get_id());
  forms_.push_back(form.get());
  return form;
}

std::unique_ptr<TrayIcon> VirtualUi::CreateTrayIcon(const std::string& hint) {
  std::unique_ptr<VirtualTrayIcon> tray;
  bool refused = false;
  {
    std::lock_guard lock(state_mutex_);
    tray = std::make_unique<VirtualTrayIcon>(*this, hint);
    trays_.push_back(tray.get());
    refused = !AddToShellLocked(*tray);
  }
  if (refused) tray_retry_->SetEnabled(true);
  return tray;
}

std::unique_ptr<Timer> VirtualUi::CreateTimer(uint32_t interval_ms, std::function<void()> on_tick) {
  std::lock_guard lock(state_mutex_);
  uint64_t id = next_timer_id_++;
  timers_[id] = TimerEntry{TimerPeriodMs(interval_ms), false, 0, std::move(on_tick)};
  return std::make_unique<VirtualTimer>(*this, id);
}

bool VirtualUi::Pump() {
  bool ran = tasks_.RunPending() > 0;
  return RunDueTimers() || ran;
}

bool VirtualUi::RunDueTimers() {
  // Each timer due now ticks once per round, so a tick slower than its period cannot starve the queue.
  std::vector<uint64_t> due;
  {
    std::lock_guard lock(state_mutex_);
    uint64_t now = clock_.NowMs();
    for (const auto& [id, entry] : timers_) {
      if (entry.enabled && entry.interval_ms > 0 && entry.due_ms <= now) due.push_back(id);
    }
  }
  bool ran = false;
  for (uint64_t id : due) {
    if (quit_.load()) break;
    std::function<void()> tick;
    {
      std::lock_guard lock(state_mutex_);
      auto found = timers_.find(id);
      if (found == timers_.end() || !found->second.enabled) continue;  // changed by an earlier tick
      // Missed periods are not made up, as with system timers.
      found->second.due_ms = clock_.NowMs() + found->second.interval_ms;
      tick = found->second.on_tick;
    }
    if (tick) tick();
    ran = true;
  }
  return ran;
}

uint32_t VirtualUi::MsUntilNextTimer() {
  std::lock_guard lock(state_mutex_);
  uint64_t now = clock_.NowMs();
  uint64_t wait = kLoopWaitCapMs;
  for (const auto& [id, entry] : timers_) {
    if (!entry.enabled || entry.interval_ms == 0) continue;
    wait = std::min<uint64_t>(wait, entry.due_ms > now ? entry.due_ms - now : 0);
  }
  return static_cast<uint32_t>(wait);
}

void VirtualUi::Dispatch(WindowHandle window, const WindowMessage& message, intptr_t* result) {
  VirtualForm* form = nullptr;
  MessageHandler handler;
  {
    std::lock_guard lock(state_mutex_);
    for (VirtualForm* candidate : forms_) {
      if (candidate->Handle() == window) form = candidate;
    }
    if (!form) return;  // destroyed after the post
    handler = form->HandlerLocked();
  }
  *result = 0;
  if (handler && handler(message, result)) return;
  if (message.message == window_message::kClose) {
    form->Close();
  } else if (message.message == window_message::kQueryEndSession) {
    *result = 1;
  }
}

VirtualForm* VirtualUi::FormByName(const std::string& name) const {
  for (VirtualForm* form : forms_) {
    if (form->Name() == name) return form;
  }
  return nullptr;
}

VirtualTrayIcon* VirtualUi::FirstTray() const {
  return trays_.empty() ? nullptr : trays_.front();
}

std::vector<MessageBoxRecord> VirtualUi::MessageBoxes() const {
  std::lock_guard lock(state_mutex_);
  return message_boxes_;
}

void VirtualUi::ClearMessageBoxes() {
  std::lock_guard lock(state_mutex_);
  message_boxes_.clear();
}

void VirtualUi::QueueMessageBoxAnswer(int answer) {
  std::lock_guard lock(state_mutex_);
  if (queued_answers_.size() < kAnswersQueued) queued_answers_.push_back(answer);
}

std::vector<FormSnapshot> VirtualUi::Forms() const {
  std::lock_guard lock(state_mutex_);
  std::vector<FormSnapshot> forms;
  for (VirtualForm* form : forms_) forms.push_back(form->SnapshotLocked());
  return forms;
}

std::optional<FormSnapshot> VirtualUi::FindForm(const std::string& name) const {
  std::lock_guard lock(state_mutex_);
  VirtualForm* form = FormByName(name);
  if (!form) return std::nullopt;
  return form->SnapshotLocked();
}

std::optional<TraySnapshot> VirtualUi::Tray() const {
  std::lock_guard lock(state_mutex_);
  VirtualTrayIcon* tray = FirstTray();
  if (!tray) return std::nullopt;
  return tray->SnapshotLocked();
}

bool VirtualUi::ClickMenuItem(const std::string& name) {
  {
    std::lock_guard lock(state_mutex_);
    VirtualTrayIcon* tray = FirstTray();
    if (!tray || !tray->FindLocked(name)) return false;
  }
  // Looked up again when handled: the item's state then decides, as for a real click.
  return tasks_.Post([this, name] {
    std::function<void()> on_click;
    {
      std::lock_guard lock(state_mutex_);
      VirtualTrayIcon* tray = FirstTray();
      MenuItemState* item = tray ? tray->FindLocked(name) : nullptr;
      if (item) on_click = item->ClickableHandlerLocked();
    }
    if (on_click) on_click();
  });
}

bool VirtualUi::ClickTray() {
  {
    std::lock_guard lock(state_mutex_);
    if (!FirstTray()) return false;
  }
  return tasks_.Post([this] {
    std::function<void()> on_click;
    {
      std::lock_guard lock(state_mutex_);
      if (VirtualTrayIcon* tray = FirstTray()) on_click = tray->ClickHandlerLocked(false);
    }
    if (on_click) on_click();
  });
}

bool VirtualUi::DoubleClickTray() {
  {
    std::lock_guard lock(state_mutex_);
    if (!FirstTray()) return false;
  }
  // As Windows reports it: the first button-up (a click), the double click, the second button-up.
  return ClickTray() && tasks_.Post([this] {
    std::function<void()> on_double_click;
    {
      std::lock_guard lock(state_mutex_);
      if (VirtualTrayIcon* tray = FirstTray()) on_double_click = tray->ClickHandlerLocked(true);
    }
    if (on_double_click) on_double_click();
  }) && ClickTray();
}

bool VirtualUi::ClickButton(const std::string& form_name, const std::string& button) {
  {
    std::lock_guard lock(state_mutex_);
    VirtualForm* form = FormByName(form_name);
    if (!form || !form->HasButtonLocked(button)) return false;
  }
  return tasks_.Post([this, form_name, button] {
    std::function<void()> on_click;
    {
      std::lock_guard lock(state_mutex_);
      VirtualForm* form = FormByName(form_name);
      if (form) on_click = form->ButtonClickLocked(button);
    }
    if (on_click) on_click();
  });
}

bool VirtualUi::CloseForm(const std::string& form_name) {
  WindowHandle handle = 0;
  {
    std::lock_guard lock(state_mutex_);
    VirtualForm* form = FormByName(form_name);
    if (!form) return false;
    handle = form->Handle();
  }
  return PostWindowMessage(handle, window_message::kClose, 0, 0);
}

bool VirtualUi::DropFiles(const std::string& form_name, const std::vector<std::string>& paths) {
  {
    std::lock_guard lock(state_mutex_);
    VirtualForm* form = FormByName(form_name);
    if (!form || !form->DropHandlerLocked()) return false;
  }
  return tasks_.Post([this, form_name, paths] {
    FilesDroppedHandler on_drop;
    {
      std::lock_guard lock(state_mutex_);
      if (VirtualForm* form = FormByName(form_name)) on_drop = form->DropHandlerLocked();
    }
    if (on_drop) on_drop(paths);
  });
}

std::unique_ptr<Registration> VirtualUi::RegisterSuspendResumeNotification(WindowHandle window) {
  class Registered : public Registration {
   public:
    Registered(VirtualUi& ui, WindowHandle window) : ui_(ui), window_(window) {}
    ~Registered() override {
      std::lock_guard lock(ui_.state_mutex_);
      ui_.suspend_resume_windows_.erase(ui_.suspend_resume_windows_.find(window_));
    }

   private:
    VirtualUi& ui_;
    const WindowHandle window_;
  };
  std::lock_guard lock(state_mutex_);
  suspend_resume_windows_.insert(window);
  return std::make_unique<Registered>(*this, window);
}

std::optional<std::vector<std::pair<std::string, intptr_t>>> VirtualUi::Broadcast(
    uint32_t message, uintptr_t wparam, intptr_t lparam, uint32_t timeout_ms, bool registered_only) {
  auto answers = std::make_shared<std::vector<std::pair<std::string, intptr_t>>>();
  auto send = [this, answers, message, wparam, lparam, registered_only] {
    std::vector<std::pair<std::string, WindowHandle>> targets;
    {
      std::lock_guard lock(state_mutex_);
      for (VirtualForm* form : forms_) {
        if (!registered_only || suspend_resume_windows_.count(form->Handle()))
          targets.emplace_back(form->Name(), form->Handle());
      }
    }
    for (const auto& [name, handle] : targets) {
      intptr_t result = 0;
      Dispatch(handle, WindowMessage{message, wparam, lparam}, &result);
      answers->emplace_back(name, result);
    }
  };
  if (IsUiThread()) {
    send();
    return *answers;
  }
  if (tasks_.Call(send, timeout_ms) != UiTaskQueue::CallResult::kDone) return std::nullopt;
  return *answers;
}

bool VirtualUi::MouseOnImage(const std::string& form_name, const std::string& image,
                             const ImageMouseAction& action) {
  {
    std::lock_guard lock(state_mutex_);
    VirtualForm* form = FormByName(form_name);
    if (!form || !form->FindImageLocked(image)) return false;
  }
  return tasks_.Post([this, form_name, image, action] {
    VirtualImage* target = nullptr;
    {
      std::lock_guard lock(state_mutex_);
      VirtualForm* form = FormByName(form_name);
      target = form ? form->FindImageLocked(image) : nullptr;
    }
    if (target) target->Perform(action);
  });
}

bool VirtualUi::WheelOnForm(const std::string& form_name, bool away) {
  {
    std::lock_guard lock(state_mutex_);
    if (!FormByName(form_name)) return false;
  }
  return tasks_.Post([this, form_name, away] {
    std::function<void(bool)> on_wheel;
    {
      std::lock_guard lock(state_mutex_);
      if (VirtualForm* form = FormByName(form_name)) on_wheel = form->WheelHandlerLocked();
    }
    if (on_wheel) on_wheel(away);
  });
}

bool VirtualUi::ResizeForm(const std::string& form_name, int32_t width, int32_t height) {
  {
    std::lock_guard lock(state_mutex_);
    if (!FormByName(form_name)) return false;
  }
  return tasks_.Post([this, form_name, width, height] {
    VirtualForm* form = nullptr;
    {
      std::lock_guard lock(state_mutex_);
      form = FormByName(form_name);
    }
    if (!form) return;
    Bounds bounds = form->GetBounds();
    form->SetBounds({bounds.left, bounds.top, width, height});
  });
}

std::optional<ImageSnapshot> VirtualUi::FindImage(const std::string& form_name,
                                                  const std::string& image) const {
  std::lock_guard lock(state_mutex_);
  VirtualForm* form = FormByName(form_name);
  VirtualImage* found = form ? form->FindImageLocked(image) : nullptr;
  if (!found) return std::nullopt;
  Bounds client = form->ClientBoundsLocked();
  return ImageSnapshot{found->Bitmap().Snapshot(), client.width, client.height, found->Repaints()};
}

bool VirtualUi::WaitIdle(uint32_t timeout_ms) {
  if (IsUiThread()) {
    ProcessMessages();
    return true;
  }
  return tasks_.Call([] {}, timeout_ms) == UiTaskQueue::CallResult::kDone;
}

}  // namespace halvex::platform

namespace halvex::platform {

bool VirtualUi::WatchSessionChanges(WindowHandle window) {
  std::lock_guard lock(state_mutex_);
  if (std::find(session_watchers_.begin(), session_watchers_.end(), window) == session_watchers_.end())
    session_watchers_.push_back(window);
  return true;
}

int VirtualUi::NotifySessionChange(uintptr_t event) {
  std::vector<WindowHandle> watchers;
  {
    std::lock_guard lock(state_mutex_);
    watchers = session_watchers_;
  }
  int posted = 0;
  for (WindowHandle window : watchers)
    posted += PostWindowMessage(window, window_message::kSessionChange, event, 0) ? 1 : 0;
  return posted;
}

}  // namespace halvex::platform
