// Screen facet on the virtual PC: an RGB framebuffer of the PC's screen size whose content the
// control side sets (a PPM picture, filled rectangles). Each pixel is mapped to its nearest halftone
// palette entry when it is written, so a capture is a copy of indices.
// Thread safety: every member may be called from any thread (one lock).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/halftone_palette.h"
#include "platform/screen.h"
#include "platform/virtual/pc/image_files.h"

namespace halvex::platform {

class VirtualScreen : public Screen {
 public:
  VirtualScreen(int32_t width, int32_t height);
  ScreenSize Size() override { return {width_, height_}; }
  bool Capture(IndexedImage& image) override;

  // --- the control side ---
  // The whole screen's content; false (with `error`) unless the picture has the screen's size.
  bool SetContent(const RgbImage& picture, std::string* error);
  // Fills the part of the rectangle that lies on the screen.
  void Fill(int32_t x, int32_t y, int32_t width, int32_t height, PaletteColor color);
  RgbImage Content() const;
  IndexedImage Indices() const;

 private:
  // The colour mapping, built on first use (it takes a few milliseconds).
  const NearestPaletteIndex& Nearest();

  const int32_t width_;
  const int32_t height_;
  mutable std::mutex mutex_;
  std::vector<uint8_t> rgb_;
  IndexedImage indices_;
  std::once_flag nearest_made_;
  std::unique_ptr<NearestPaletteIndex> nearest_;
};

}  // namespace halvex::platform
