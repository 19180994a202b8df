// An 8-bit image of halftone palette indices, rows top-down, each row `width` bytes. A new image is
// white, as a new bitmap of the class library is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/halftone_palette.h"

namespace halvex::platform {

class IndexedImage {
 public:
  IndexedImage() = default;
  IndexedImage(int32_t width, int32_t height) { Resize(width, height); }

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  std::span<uint8_t> Row(int32_t y) { return {pixels_.data() + static_cast<size_t>(y) * width_, Width()}; }
  std::span<const uint8_t> Row(int32_t y) const {
    return {pixels_.data() + static_cast<size_t>(y) * width_, Width()};
  }
  std::span<uint8_t> Pixels() { return pixels_; }
  std::span<const uint8_t> Pixels() const { return pixels_; }

  // Pixels inside both the old and the new size keep their index; the new area is white.
  void Resize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    std::vector<uint8_t> resized(static_cast<size_t>(width) * height, kPaletteWhite);
    int32_t keep_w = std::min(width, width_), keep_h = std::min(height, height_);
    for (int32_t y = 0; y < keep_h; ++y) {
      std::copy_n(pixels_.begin() + static_cast<size_t>(y) * width_, keep_w,
                  resized.begin() + static_cast<size_t>(y) * width);
    }
    pixels_ = std::move(resized);
    width_ = width;
    height_ = height;
  }
  void Fill(uint8_t index) { std::fill(pixels_.begin(), pixels_.end(), index); }

 private:
  size_t Width() const { return static_cast<size_t>(width_); }
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> pixels_;
};

}  // namespace halvex::platform
