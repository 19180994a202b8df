// A virtual form's showing, closing, placing and laying out at a DPI, and its snapshot.
#include "platform/virtual/pc/virtual_ui_form.h"

namespace halvex::platform {

// Moves a form through showing, hiding, closing, resizing and DPI changes, and copies its state
// into a snapshot. The methods change or copy state under the UI's state lock, release it, and
// only then run the program's handlers and drawing functions, because those may call back into the
// form and the lock is not recursive. Every change of visibility goes through SetVisible, which
// also wakes the message loop. Methods ending in Locked need the lock held by the caller and run
// no program code.
VirtualForm::VirtualForm(VirtualUi& ui, WindowHandle handle, std::string name, std::string caption,
                         const Bounds& bounds)
    : ui_(ui),
      handle_(handle),
      name_(std::move(name)),
      caption_(std::move(caption)),
      bounds_(bounds),
      dpi_(ui.dpi_) {}

// The form leaves the UI's list under the lock before its controls are destroyed, so a thread
// walking the list under that lock cannot reach a dying control. A default thread id stands for no
// thread once the last form is gone.
VirtualForm::~VirtualForm() {
  std::lock_guard lock(ui_.state_mutex_);
  std::erase(ui_.forms_, this);
  if (ui_.forms_.empty()) ui_.forms_thread_.store(std::thread::id{});
}

void VirtualForm::Show() {
  // Read before the state changes: centring and the show handler apply only when a hidden form
  // appears. Show() on a visible form neither moves it nor runs the handler, but can still give it
  // the focus.
  bool was_visible = Visible();
  {
    std::lock_guard lock(ui_.state_mutex_);
    // Placed anew at each showing: the screen or its DPI may have changed since.
    if (!was_visible && (style_.centred || centred_)) CentreLocked();
  }
  // Follows the centring, so no snapshot shows the form visible at its old place.
  SetVisible(true);
  {
    std::lock_guard lock(ui_.state_mutex_);
    if (!style_.no_activate) ui_.active_form_ = handle_;
  }
  if (!was_visible) RunHandler(on_show_);
}

void VirtualForm::Hide() {
  SetVisible(false);
  std::lock_guard lock(ui_.state_mutex_);
  if (ui_.active_form_ == handle_) ui_.active_form_ = 0;
}

void VirtualForm::Close() {
  std::function<void()> on_close;
  {
    std::lock_guard lock(ui_.state_mutex_);
    on_close = on_close_;
  }
  // The lock is free by now because Hide() takes it. The step handed over only hides the form, so
  // closing destroys neither the form nor its controls.
  close_.Run(on_close, [this] { Hide(); });
}

void VirtualForm::SetBounds(const Bounds& bounds) {
  bool resized = false;
  {
    std::lock_guard lock(ui_.state_mutex_);
    // Compared before bounds_ is overwritten. A pure move, say 300 x 200 from (0, 0) to (50, 50),
    // does not run the resize handler.
    resized = bounds.width != bounds_.width || bounds.height != bounds_.height;
    bounds_ = bounds;
  }
  if (resized) RunHandler(on_resize_);
}

void VirtualForm::SetStyle(const FormStyle& style) {
  std::lock_guard lock(ui_.state_mutex_);
  style_ = style;
  // Sets the outer size, which CentreLocked needs, so it must come first.
  FitStyleLocked();
  if (style.centred) CentreLocked();
}

void VirtualForm::AddPicture(const std::string& name, const Bounds&, std::function<Picture(int32_t)> draw) {
  std::string size = PictureSize(draw, Dpi());  // the program's drawing runs outside the lock
  std::lock_guard lock(ui_.state_mutex_);
  pictures_.push_back({name, std::move(draw), size});
}

void VirtualForm::ApplyDpi(int32_t dpi, const Bounds& suggested) {
  std::vector<std::function<Picture(int32_t)>> draws;
  {
    std::lock_guard lock(ui_.state_mutex_);
    dpi_ = dpi;
    bounds_ = suggested;
    // The drawing functions are copied so that they can run without the lock.
    for (const auto& picture : pictures_) draws.push_back(picture.draw);
  }
  std::vector<std::string> sizes;
  for (const auto& draw : draws) sizes.push_back(PictureSize(draw, dpi));
  {
    std::lock_guard lock(ui_.state_mutex_);
    // Matches sizes to pictures by index, which holds because pictures are only ever appended. One
    // added meanwhile lies past the copied ones and keeps the size AddPicture measured.
    for (size_t i = 0; i < sizes.size() && i < pictures_.size(); ++i) pictures_[i].size = sizes[i];
  }
  // Runs even when the size stayed the same, unlike in SetBounds.
  RunHandler(on_resize_);
}

Bounds VirtualForm::SuggestedBoundsLocked(int32_t dpi) const {
  Bounds b = bounds_;
  // Scales from the form's current DPI, so call this before ApplyDpi stores the new one.
  // Multiplying first, in 64 bits, keeps the fraction and avoids overflow: 800 pixels from 96 to
  // 144 DPI give 800 * 144 / 96 = 1200, while 144 / 96 alone would truncate to 1.
  b.width = static_cast<int32_t>(int64_t{b.width} * dpi / dpi_);
  b.height = static_cast<int32_t>(int64_t{b.height} * dpi / dpi_);
  return b;
}

FormSnapshot VirtualForm::SnapshotLocked() const {
  // Filled by position in the order of FormSnapshot's fields; the images become the first
  // controls.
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
  // Only images are in the list at this point. Labels and buttons scale their own bounds, so
  // running this after they are added would scale them twice. It changes the copy, leaving images_
  // unscaled for the next snapshot.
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

void VirtualForm::FitStyleLocked() {
  using namespace virtual_frame;
  // At 96 DPI a 300 x 200 client area with a plain border becomes 300 + 2 * 3 = 306 by 200 + 2 * 3
  // + 26 = 232; a sizeable border of 4 gives 308 x 234.
  int32_t frame = ScaleForDpi(kBorder + (style_.border == FormBorder::kSizeable ? kSizeableExtra : 0), dpi_);
  bounds_.width = ScaleForDpi(style_.client_width, dpi_) + 2 * frame;
  bounds_.height = ScaleForDpi(style_.client_height, dpi_) + 2 * frame + ScaleForDpi(kCaption, dpi_);
}

std::string VirtualForm::PictureSize(const std::function<Picture(int32_t)>& draw, int32_t dpi) {
  // Runs the program's code, so call it without the state lock. With no drawing function, the size
  // is that of a default Picture.
  Picture picture = draw ? draw(dpi) : Picture{};
  return std::to_string(picture.width) + "x" + std::to_string(picture.height);
}

void VirtualForm::CentreLocked() {
  const Bounds& primary = ui_.monitors_.front();
  // Adds the monitor's origin, which need not be zero. A 306 x 232 form on a 1920 x 1080 monitor
  // at (0, 0) lands at (807, 424). A form larger than the monitor extends past it on both sides.
  bounds_.left = primary.left + (primary.width - bounds_.width) / 2;
  bounds_.top = primary.top + (primary.height - bounds_.height) / 2;
}

void VirtualForm::SetVisible(bool visible) {
  {
    std::lock_guard lock(ui_.state_mutex_);
    visible_ = visible;
    // Cleared under the same lock as visible_, so no snapshot shows a hidden form as active.
    if (!visible && ui_.active_form_ == handle_) ui_.active_form_ = 0;
  }
  ui_.tasks_.Notify();  // a modal loop waits for its form to hide
}

}  // namespace halvex::platform
