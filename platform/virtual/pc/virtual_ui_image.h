// The viewer controls on the virtual PC: a scroll box and its image, which keep their handlers for the
// user actions the control side scripts, count repaints, and let any thread take a copy of the bitmap.
// The image's size is its form's client area (the box and the image fill it).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/ui.h"

namespace halvex::platform {

// A pointer action on an image, as the control side scripts it.
struct ImageMouseAction {
  // kCaptureLost: another window takes the mouse capture (a message box, a task switch).
  enum class Kind { kEnter, kLeave, kMove, kDown, kUp, kDoubleClick, kCaptureLost };
  Kind kind = Kind::kMove;
  MouseButton button = MouseButton::kLeft;
  int32_t x = 0;
  int32_t y = 0;
};

class VirtualImage : public Image {
 public:
  // `size` gives the client area's size (width, height) of the form the image fills.
  VirtualImage(std::mutex& state_mutex, std::string name, std::function<Bounds()> size)
      : mutex_(state_mutex), name_(std::move(name)), size_(std::move(size)) {}
  const std::string& Name() const override { return name_; }
  ImageBitmap& Bitmap() override { return bitmap_; }
  void Repaint() override { repaints_.fetch_add(1); }
  // Counts as a repaint; the bands marked add up until BandsRepainted takes them.
  void RepaintRows(int32_t first_row, int32_t count) override;
  int32_t Width() override { return size_().width; }
  int32_t Height() override { return size_().height; }
  void SetOnMouseEnter(std::function<void()> handler) override { Set(on_enter_, std::move(handler)); }
  void SetOnMouseLeave(std::function<void()> handler) override { Set(on_leave_, std::move(handler)); }
  void SetOnMouseMove(std::function<void(int32_t, int32_t)> handler) override {
    Set(on_move_, std::move(handler));
  }
  void SetOnMouseDown(std::function<void(MouseButton, int32_t, int32_t)> handler) override {
    Set(on_down_, std::move(handler));
  }
  void SetOnMouseUp(std::function<void(MouseButton, int32_t, int32_t)> handler) override {
    Set(on_up_, std::move(handler));
  }
  void SetOnDoubleClick(std::function<void()> handler) override { Set(on_double_click_, std::move(handler)); }
  void SetOnCaptureLost(std::function<void()> handler) override { Set(on_capture_lost_, std::move(handler)); }

  // UI thread, without the state lock held: runs the handler of one action.
  void Perform(const ImageMouseAction& action);
  uint64_t Repaints() const { return repaints_.load(); }
  // The rows marked by RepaintRows since the last call, as [first, end); {0, 0} when none.
  std::pair<int32_t, int32_t> BandsRepainted();

 private:
  template <typename Handler>
  void Set(Handler& slot, Handler handler) {
    std::lock_guard lock(mutex_);
    slot = std::move(handler);
  }
  template <typename Handler>
  Handler Get(const Handler& slot) {
    std::lock_guard lock(mutex_);
    return slot;
  }

  std::mutex& mutex_;
  const std::string name_;
  const std::function<Bounds()> size_;
  ImageBitmap bitmap_;
  std::atomic<uint64_t> repaints_{0};
  std::mutex band_mutex_;
  std::pair<int32_t, int32_t> band_{0, 0};  // guarded by band_mutex_
  std::function<void()> on_enter_, on_leave_, on_double_click_, on_capture_lost_;
  // Buttons pressed and not released: the press's capture holds while any is (UI thread only).
  int held_buttons_ = 0;
  std::function<void(int32_t, int32_t)> on_move_;
  std::function<void(MouseButton, int32_t, int32_t)> on_down_, on_up_;
};

class VirtualScrollBox : public ScrollBox {
 public:
  VirtualScrollBox(std::mutex& state_mutex, std::string name, std::function<Bounds()> size)
      : mutex_(state_mutex), name_(std::move(name)), size_(std::move(size)) {}
  const std::string& Name() const override { return name_; }
  Image& AddImage(const std::string& name) override {
    std::lock_guard lock(mutex_);
    image_ = std::make_unique<VirtualImage>(mutex_, name, size_);
    return *image_;
  }
  // With the state lock held.
  VirtualImage* ImageLocked() const { return image_.get(); }

 private:
  std::mutex& mutex_;
  const std::string name_;
  const std::function<Bounds()> size_;
  std::unique_ptr<VirtualImage> image_;
};

}  // namespace halvex::platform
