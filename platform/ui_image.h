// UI facet, viewer controls: an image control showing an 8-bit bitmap stretched over itself, the
// scroll box that holds it, and the pointer events on the image.
//
// Contract for every backend (besides ui.h's):
//  - A scroll box fills its form's client area and never scrolls; its image fills the scroll box. So
//    image coordinates are client coordinates, and the image's size is the client area's.
//  - The image paints its bitmap scaled to the whole control, not keeping the aspect ratio, on
//    Repaint() and whenever the system asks. Bitmap() may be written from any one thread (see
//    image_bitmap.h for how writes and paints share it); Repaint() is called on the UI thread.
//    RepaintRows(first, count) may be called from any thread: it marks the band of the control that
//    shows those bitmap rows for the next paint (the system's InvalidateRect), without waiting for the
//    UI thread; marks made before that paint add up to one.
//  - Pointer events run on the UI thread with positions in image coordinates: enter before the first
//    move over the image, leave when the pointer has left it. A press captures the pointer until its
//    release, so moves and the release may lie outside the image and the form (negative as well).
//  - A double click reaches the program as the system reports it: press, release, double click, then
//    a press (and its release) for the second click. A quick second press of the right or middle
//    button is a press like any other.
//  - The capture lost while a button is held (another window took it: a message box, a task switch)
//    runs the capture-lost handler once; no release follows for the buttons held then.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/image_bitmap.h"

namespace halvex::platform {

enum class MouseButton { kLeft, kRight, kMiddle };

class Image {
 public:
  virtual ~Image() = default;
  virtual const std::string& Name() const = 0;
  virtual ImageBitmap& Bitmap() = 0;
  virtual void Repaint() = 0;
  virtual void RepaintRows(int32_t first_row, int32_t count) = 0;
  // The control's size in pixels.
  virtual int32_t Width() = 0;
  virtual int32_t Height() = 0;

  virtual void SetOnMouseEnter(std::function<void()> handler) = 0;
  virtual void SetOnMouseLeave(std::function<void()> handler) = 0;
  virtual void SetOnMouseMove(std::function<void(int32_t x, int32_t y)> handler) = 0;
  virtual void SetOnMouseDown(std::function<void(MouseButton button, int32_t x, int32_t y)> handler) = 0;
  virtual void SetOnMouseUp(std::function<void(MouseButton button, int32_t x, int32_t y)> handler) = 0;
  virtual void SetOnDoubleClick(std::function<void()> handler) = 0;
  virtual void SetOnCaptureLost(std::function<void()> handler) = 0;
};

class ScrollBox {
 public:
  virtual ~ScrollBox() = default;
  virtual const std::string& Name() const = 0;
  // The box's image; one per box, living as long as the form.
  virtual Image& AddImage(const std::string& name) = 0;
};

}  // namespace halvex::platform
