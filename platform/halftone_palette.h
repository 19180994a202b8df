// The halftone palette: the 256 colours both ends of a link use for screen pixels. It is ours, not the
// system's, so that a capture on one PC and the viewer on the other always agree on every index.
// Layout: the ten low system colours (0 black), the 6 x 6 x 6 colour cube without the colours already
// listed, 28 greys between the cube's grey levels, the ten high system colours (255 white).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvex::platform {

struct PaletteColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend bool operator==(const PaletteColor&, const PaletteColor&) = default;
};

inline constexpr size_t kPaletteSize = 256;
inline constexpr uint8_t kPaletteBlack = 0;
inline constexpr uint8_t kPaletteWhite = 255;

const std::array<PaletteColor, kPaletteSize>& HalftonePalette();

// Maps colours to the index of the nearest palette entry (least squared RGB distance; on a tie the
// lower index). Exact for every colour: each 8 x 8 x 8 cell of the colour space keeps the few entries
// that can be nearest to some colour in it, so a lookup measures a handful of entries, not 256.
class NearestPaletteIndex {
 public:
  NearestPaletteIndex();
  uint8_t operator()(uint8_t red, uint8_t green, uint8_t blue) const;

 private:
  // Per cell: the range of its candidates in candidates_.
  std::vector<uint32_t> cell_start_;
  std::vector<uint8_t> candidates_;
};

}  // namespace halvex::platform
