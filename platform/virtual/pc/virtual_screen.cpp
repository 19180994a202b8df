/*
 * Holds the virtual screen's picture twice: as RGB bytes and as palette indices of the same size.
 * SetContent and Fill change both under one lock, so they describe the same picture. Capture reads
 * the indices, Content the RGB bytes. The nearest-colour table is built on the first change, not
 * at construction.
 */
#include "platform/virtual/pc/virtual_screen.h"

#include <algorithm>

namespace halvex::platform {
namespace {

// A new virtual PC shows a plain desktop.
constexpr PaletteColor kDesktop{0, 128, 128};

}  // namespace

VirtualScreen::VirtualScreen(int32_t width, int32_t height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), indices_(width_, height_) {
  // One row pixel by pixel, the others copied from it: every program start makes a whole screen, and
  // byte by byte that was most of a start under the sanitizers.
  const size_t row_bytes = static_cast<size_t>(width_) * 3;
  rgb_.resize(row_bytes * static_cast<size_t>(height_));
  // The second test matters for a screen of height 0, where a row has bytes but the buffer has
  // none.
  for (size_t i = 0; i < row_bytes && i < rgb_.size(); i += 3) {
    rgb_[i] = kDesktop.red;
    rgb_[i + 1] = kDesktop.green;
    rgb_[i + 2] = kDesktop.blue;
  }
  for (size_t offset = row_bytes; offset < rgb_.size(); offset += row_bytes) {
    std::copy_n(rgb_.begin(), row_bytes, rgb_.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  const auto& palette = HalftonePalette();
  // Looks for an exact match, which avoids building the nearest-colour table at start; kDesktop
  // must therefore be a palette entry.
  indices_.Fill(static_cast<uint8_t>(std::find(palette.begin(), palette.end(), kDesktop) - palette.begin()));
}

const NearestPaletteIndex& VirtualScreen::Nearest() {
  std::call_once(nearest_made_, [this] { nearest_ = std::make_unique<NearestPaletteIndex>(); });
  return *nearest_;
}

bool VirtualScreen::Capture(IndexedImage& image) {
  std::lock_guard lock(mutex_);
  // Copies only the top-left overlap; pixels of a larger image outside it keep their values.
  const int32_t w = std::min(width_, image.width()), h = std::min(height_, image.height());
  for (int32_t y = 0; y < h; ++y) std::copy_n(indices_.Row(y).begin(), w, image.Row(y).begin());
  return true;
}

bool VirtualScreen::SetContent(const RgbImage& picture, std::string* error) {
  if (picture.width != width_ || picture.height != height_) {
    *error = "the picture is " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
             ", the screen " + std::to_string(width_) + "x" + std::to_string(height_);
    return false;
  }
  const NearestPaletteIndex& nearest = Nearest();
  // Mapped into a separate image before the lock is taken, so captures wait only for the final
  // swap.
  IndexedImage indices(width_, height_);
  auto out = indices.Pixels();
  // Pictures repeat colours from pixel to pixel: the last mapping is reused.
  uint32_t last_rgb = 0xFFFFFFFF;
  uint8_t last_index = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = picture.rgb.data() + i * 3;
    uint32_t rgb = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    // The start value has bits above the 24 of a packed colour, so the first pixel is always
    // mapped.
    if (rgb != last_rgb) {
      last_rgb = rgb;
      last_index = nearest(p[0], p[1], p[2]);
    }
    out[i] = last_index;
  }
  std::lock_guard lock(mutex_);
  rgb_ = picture.rgb;
  indices_ = std::move(indices);
  return true;
}

void VirtualScreen::Fill(int32_t x, int32_t y, int32_t width, int32_t height, PaletteColor color) {
  const uint8_t index = Nearest()(color.red, color.green, color.blue);
  const int64_t left = std::clamp<int64_t>(x, 0, width_), top = std::clamp<int64_t>(y, 0, height_);
  // Summed in 64 bits so that x plus width can't overflow. On a 640-wide screen, x -10 and width
  // 30 give columns 0 to 19; a negative width counts as 0.
  const int64_t right = std::clamp<int64_t>(int64_t{x} + std::max(width, 0), 0, width_);
  const int64_t bottom = std::clamp<int64_t>(int64_t{y} + std::max(height, 0), 0, height_);
  std::lock_guard lock(mutex_);
  for (int64_t row = top; row < bottom; ++row) {
    auto indices = indices_.Row(static_cast<int32_t>(row));
    std::fill(indices.begin() + left, indices.begin() + right, index);
    // For row 2, left 5 and width 640 the offset is (2 * 640 + 5) * 3 = 3855.
    uint8_t* rgb = rgb_.data() +
                   (static_cast<size_t>(row) * static_cast<size_t>(width_) + static_cast<size_t>(left)) * 3;
    for (int64_t col = left; col < right; ++col, rgb += 3) {
      rgb[0] = color.red;
      rgb[1] = color.green;
      rgb[2] = color.blue;
    }
  }
}

RgbImage VirtualScreen::Content() const {
  std::lock_guard lock(mutex_);
  return {width_, height_, rgb_};
}

// Returns a copy; a change may fall between this call and Content().
IndexedImage VirtualScreen::Indices() const {
  std::lock_guard lock(mutex_);
  return indices_;
}

}  // namespace halvex::platform
