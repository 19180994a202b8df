#include "upgrade/Unit1_artwork.h"

#include <algorithm>

#include "platform/ui_dpi.h"

namespace halvex::upgrade {
namespace {

// Mixes each 8-bit channel on its own in signed arithmetic, so a falling channel works too.
// Division truncates: red from 0x0B to 0x1C at step 150 of 300 gives 11 + 17 * 150 / 300 = 19.
uint32_t Blend(uint32_t a, uint32_t b, int step, int steps) {
  auto channel = [&](int shift) {
    int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    return static_cast<uint32_t>(x + (y - x) * step / steps) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

// Drawn in 96-DPI units: each rectangle covers the pixels between its scaled edges, so neighbours
// meet without gaps at any DPI.
class Canvas {
 public:
  Canvas(platform::Picture& picture, int32_t dpi) : picture_(picture), dpi_(dpi) {}
  void Fill(int left, int top, int width, int height, uint32_t colour) {
    FillPixels(platform::ScaleForDpi(left, dpi_), platform::ScaleForDpi(top, dpi_),
               platform::ScaleForDpi(left + width, dpi_) - platform::ScaleForDpi(left, dpi_),
               platform::ScaleForDpi(top + height, dpi_) - platform::ScaleForDpi(top, dpi_), colour);
  }
  void FillPixels(int left, int top, int width, int height, uint32_t colour) {
    for (int y = std::max(top, 0); y < std::min(top + height, picture_.height); ++y) {
      for (int x = std::max(left, 0); x < std::min(left + width, picture_.width); ++x)
        picture_
            .pixels[static_cast<size_t>(y) * static_cast<size_t>(picture_.width) + static_cast<size_t>(x)] =
            colour;
    }
  }

 private:
  platform::Picture& picture_;
  const int32_t dpi_;
};

}  // namespace

platform::Picture UpgradeArtwork(int32_t dpi) {
  const int32_t width = platform::ScaleForDpi(kArtworkWidth, dpi);
  const int32_t height = platform::ScaleForDpi(kArtworkHeight, dpi);
  platform::Picture picture{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  Canvas canvas(picture, dpi);
  for (int y = 0; y < height; ++y) canvas.FillPixels(0, y, width, 1, Blend(0x0B2A5B, 0x1C8C9C, y, height));
  constexpr uint32_t kChip = 0x2B2F36, kPin = 0xC9CED6, kCable = 0xE8ECF0, kArrow = 0xF2C14E;
  // Arrow: new firmware going into the chip.
  canvas.Fill(92, 28, 16, 46, kArrow);
  for (int row = 0; row < 18; ++row) canvas.Fill(100 - 2 * row, 74 + row, 4 * row + 1, 1, kArrow);
  // The chip with eight pins on each side.
  canvas.Fill(60, 104, 80, 80, kChip);
  canvas.Fill(70, 114, 60, 60, 0x3C424B);
  for (int pin = 0; pin < 8; ++pin) {
    canvas.Fill(50, 108 + pin * 9, 10, 4, kPin);
    canvas.Fill(140, 108 + pin * 9, 10, 4, kPin);
  }
  // The cable down to its USB plug.
  canvas.Fill(96, 184, 8, 62, kCable);
  canvas.Fill(80, 246, 40, 18, kCable);
  canvas.Fill(84, 264, 32, 20, kPin);
  canvas.Fill(90, 268, 6, 6, kChip);
  canvas.Fill(104, 268, 6, 6, kChip);
  return picture;
}

}  // namespace halvex::upgrade
