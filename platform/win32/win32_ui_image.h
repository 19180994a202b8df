// The viewer controls on Windows: the scroll box is a plain child window filling the form's client
// area, the image a child of it filling the box, painted with StretchDIBits from a copy of the rows
// that the paint's update region shows, taken at each paint (the bitmap's relaxed atomic reads, so the
// receive thread may write meanwhile). RepaintRows invalidates only the band that shows those rows.
// Pointer events come from the image window's own messages; a press captures the mouse (SetCapture)
// until the last button is released; leaving is seen through TrackMouseEvent.
// Not covered: scrolling (the box never scrolls).
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "platform/ui.h"

namespace halvex::platform {

class Win32ImageControl : public Image {
 public:
  Win32ImageControl(std::string name, HWND parent);
  ~Win32ImageControl() override;
  const std::string& Name() const override { return name_; }
  ImageBitmap& Bitmap() override { return bitmap_; }
  void Repaint() override;
  void RepaintRows(int32_t first_row, int32_t count) override;
  int32_t Width() override;
  int32_t Height() override;
  void SetOnMouseEnter(std::function<void()> handler) override { on_enter_ = std::move(handler); }
  void SetOnMouseLeave(std::function<void()> handler) override { on_leave_ = std::move(handler); }
  void SetOnMouseMove(std::function<void(int32_t, int32_t)> handler) override {
    on_move_ = std::move(handler);
  }
  void SetOnMouseDown(std::function<void(MouseButton, int32_t, int32_t)> handler) override {
    on_down_ = std::move(handler);
  }
  void SetOnMouseUp(std::function<void(MouseButton, int32_t, int32_t)> handler) override {
    on_up_ = std::move(handler);
  }
  void SetOnDoubleClick(std::function<void()> handler) override { on_double_click_ = std::move(handler); }
  void SetOnCaptureLost(std::function<void()> handler) override { on_capture_lost_ = std::move(handler); }

  HWND window() const { return window_; }
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void Paint();
  void Pressed(MouseButton button, LPARAM lparam);
  void Released(MouseButton button, WPARAM wparam, LPARAM lparam);

  const std::string name_;
  HWND window_ = nullptr;
  ImageBitmap bitmap_;
  std::vector<uint8_t> paint_rows_;  // the bitmap's copy for one paint, rows DWORD aligned
  bool pointer_inside_ = false;
  bool captured_ = false;  // a press took the capture and no release gave it back yet
  std::function<void()> on_enter_, on_leave_, on_double_click_, on_capture_lost_;
  std::function<void(int32_t, int32_t)> on_move_;
  std::function<void(MouseButton, int32_t, int32_t)> on_down_, on_up_;
};

class Win32ScrollBox : public ScrollBox {
 public:
  Win32ScrollBox(std::string name, HWND form);
  ~Win32ScrollBox() override;
  const std::string& Name() const override { return name_; }
  Image& AddImage(const std::string& name) override;
  // Follows the form's client area.
  void Fit();

 private:
  const std::string name_;
  HWND form_;
  HWND window_ = nullptr;
  std::unique_ptr<Win32ImageControl> image_;
};

}  // namespace halvex::platform
