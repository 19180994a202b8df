// Screen facet: the primary screen read into an 8-bit image of the halftone palette.
//
// Contract for every backend:
//  - Size() is the primary screen's size in pixels.
//  - Capture(image) copies the screen's top-left part into `image` (as much as both hold), each pixel
//    becoming the index of the nearest entry of HalftonePalette() as the backend's system maps colours;
//    image pixels beyond the screen keep their value. False when the screen cannot be read (the image
//    is then unchanged).
//  - Callable from any one thread at a time (the tray program calls it on the UI thread).
#pragma once

#include <cstdint>

#include "platform/indexed_image.h"

namespace halvex::platform {

struct ScreenSize {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual ScreenSize Size() = 0;
  virtual bool Capture(IndexedImage& image) = 0;
};

}  // namespace halvex::platform
