#include "platform/image_bitmap.h"

#include <algorithm>

namespace halvex::platform {

void ImageBitmap::Resize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  std::lock_guard lock(resize_mutex_);
  const int32_t old_width = this->width(), old_height = this->height();
  if (width == old_width && height == old_height) return;
  std::vector<uint8_t> resized(static_cast<size_t>(width) * static_cast<size_t>(height), kPaletteWhite);
  const int32_t keep_width = std::min(width, old_width);
  for (int32_t y = 0; y < std::min(height, old_height); ++y) {
    // Rows move one by one because the row length changes: from width 4 to 6, row 1 moves from
    // offset 4 to offset 6.
    std::copy_n(pixels_.begin() + static_cast<ptrdiff_t>(y) * old_width, keep_width,
                resized.begin() + static_cast<ptrdiff_t>(y) * width);
  }
  pixels_ = std::move(resized);
  width_.store(width, std::memory_order_relaxed);
  height_.store(height, std::memory_order_relaxed);
}

void ImageBitmap::Fill(int32_t y, int32_t x, size_t count, uint8_t value) {
  // No pixel, no address: a run outside the image (or any run on an empty one) may name any place.
  if (count == 0) return;
  uint8_t* at = Address(y, x);
  // The bytes are consecutive, so a run passing the right edge goes on in the next row.
  for (size_t k = 0; k < count; ++k) std::atomic_ref<uint8_t>(at[k]).store(value, std::memory_order_relaxed);
}

void ImageBitmap::Write(int32_t y, int32_t x, std::span<const uint8_t> values) {
  if (values.empty()) return;
  uint8_t* at = Address(y, x);
  for (size_t k = 0; k < values.size(); ++k) {
    std::atomic_ref<uint8_t>(at[k]).store(values[k], std::memory_order_relaxed);
  }
}

uint8_t ImageBitmap::PixelAt(int32_t y, int32_t x) const {
  std::lock_guard lock(resize_mutex_);
  if (y < 0 || x < 0 || y >= height() || x >= width()) return kPaletteWhite;
  return std::atomic_ref<uint8_t>(*Address(y, x)).load(std::memory_order_relaxed);
}

IndexedImage ImageBitmap::Snapshot() const {
  std::lock_guard lock(resize_mutex_);
  IndexedImage image(width(), height());
  // CopyRows must not lock resize_mutex_ itself: it is held here and is not recursive.
  CopyRows(image.Pixels().data(), static_cast<size_t>(width()));
  return image;
}

void ImageBitmap::CopyRows(uint8_t* out, size_t stride) const {
  CopyRows(out, stride, 0, height());
}

void ImageBitmap::CopyRows(uint8_t* out, size_t stride, int32_t first, int32_t count) const {
  const int32_t w = width(), h = height();
  first = std::clamp(first, 0, h);
  const int32_t end = std::clamp(first + std::max(count, 0), first, h);
  for (int32_t y = first; y < end; ++y) {
    uint8_t* from = Address(y, 0);
    uint8_t* to = out + static_cast<size_t>(y - first) * stride;
    for (int32_t x = 0; x < w; ++x) to[x] = std::atomic_ref<uint8_t>(from[x]).load(std::memory_order_relaxed);
  }
}

}  // namespace halvex::platform
