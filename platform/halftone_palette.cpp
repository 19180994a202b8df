/*
 * Builds a fixed palette once and finds the entry nearest to an RGB colour by squared distance. To
 * spare each lookup a scan of the whole palette, the NearestPaletteIndex constructor splits the
 * colour cube into 32768 cells and lists for each the entries that can win somewhere inside it.
 * The lists lie end to end in candidates_, and cell_start_ holds where each begins. A lookup
 * computes its cell from the top five bits of each channel and scans that list alone, so it must
 * number cells exactly as the constructor does.
 */
#include "platform/halftone_palette.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace halvex::platform {
namespace {

constexpr PaletteColor kLowSystemColors[10] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
};
constexpr PaletteColor kHighSystemColors[10] = {
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255},
};
constexpr int kGreys = 28;
constexpr int kCellBits = 3;  // cells of 8 x 8 x 8 colours
constexpr int kCellsPerAxis = 256 >> kCellBits;

// The parts must fill the palette exactly, as next is not checked: 10 low system colours, 208 cube
// colours, 28 greys and 10 high system colours make 256.
std::array<PaletteColor, kPaletteSize> BuildPalette() {
  std::array<PaletteColor, kPaletteSize> palette{};
  size_t next = 0;
  for (const auto& c : kLowSystemColors) palette[next++] = c;
  auto listed = [&](const PaletteColor& c) {
    return std::find(std::begin(kLowSystemColors), std::end(kLowSystemColors), c) !=
               std::end(kLowSystemColors) ||
           std::find(std::begin(kHighSystemColors), std::end(kHighSystemColors), c) !=
               std::end(kHighSystemColors);
  };
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        PaletteColor c{static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                       static_cast<uint8_t>(b * 51)};
        // Eight of the 216 cube colours, the corners such as black, red and white, are system
        // colours already and would otherwise appear twice.
        if (!listed(c)) palette[next++] = c;
      }
    }
  }
  for (int k = 1; k <= kGreys; ++k) {
    // Evenly spaced greys, rounded to nearest, without black and white: k = 1 gives 269 / 29 = 9
    // and k = 28 gives 7154 / 29 = 246.
    auto v = static_cast<uint8_t>((255 * k + (kGreys + 1) / 2) / (kGreys + 1));
    palette[next++] = {v, v, v};
  }
  for (const auto& c : kHighSystemColors) palette[next++] = c;
  return palette;
}

int Distance(const PaletteColor& c, int r, int g, int b) {
  int dr = c.red - r, dg = c.green - g, db = c.blue - b;
  return dr * dr + dg * dg + db * db;
}

// Squared distance from a palette channel value to the nearest and farthest value of a cell's range.
int NearAxis(int v, int low, int high) {
  int d = v < low ? low - v : v > high ? v - high : 0;
  return d * d;
}
int FarAxis(int v, int low, int high) {
  // The farthest value is one end of the range, even when v lies inside it: v = 3 in 0..7 gives
  // max(3, 4) = 4, squared 16.
  int d = std::max(v - low, high - v);
  return d * d;
}

}  // namespace

const std::array<PaletteColor, kPaletteSize>& HalftonePalette() {
  static const std::array<PaletteColor, kPaletteSize> palette = BuildPalette();
  return palette;
}

NearestPaletteIndex::NearestPaletteIndex() {
  const auto& palette = HalftonePalette();
  const int cells = kCellsPerAxis * kCellsPerAxis * kCellsPerAxis;
  cell_start_.reserve(cells + 1);
  for (int cell = 0; cell < cells; ++cell) {
    // Undoes the numbering red * 1024 + green * 32 + blue: cell 1058 is (1, 1, 2), so its low
    // corner is (8, 8, 16) and its high corner (15, 15, 23).
    int lo[3] = {(cell >> (2 * (8 - kCellBits))) << kCellBits,
                 ((cell >> (8 - kCellBits)) % kCellsPerAxis) << kCellBits,
                 (cell % kCellsPerAxis) << kCellBits};
    int hi[3] = {lo[0] + (1 << kCellBits) - 1, lo[1] + (1 << kCellBits) - 1, lo[2] + (1 << kCellBits) - 1};
    // No colour of the cell is farther than `bound` from its best entry; an entry nearer than that
    // somewhere in the cell may win there.
    int bound = std::numeric_limits<int>::max();
    for (const auto& c : palette) {
      bound = std::min(bound, FarAxis(c.red, lo[0], hi[0]) + FarAxis(c.green, lo[1], hi[1]) +
                                  FarAxis(c.blue, lo[2], hi[2]));
    }
    cell_start_.push_back(static_cast<uint32_t>(candidates_.size()));
    for (size_t i = 0; i < palette.size(); ++i) {
      const auto& c = palette[i];
      int near =
          NearAxis(c.red, lo[0], hi[0]) + NearAxis(c.green, lo[1], hi[1]) + NearAxis(c.blue, lo[2], hi[2]);
      // Equality counts, so an entry that can only tie is kept and the lower index still wins as
      // in a full scan. The entry that set the bound passes too, so no list is empty.
      if (near <= bound) candidates_.push_back(static_cast<uint8_t>(i));
    }
  }
  // A closing mark, so that the last cell also finds the end of its list at cell + 1.
  cell_start_.push_back(static_cast<uint32_t>(candidates_.size()));
}

uint8_t NearestPaletteIndex::operator()(uint8_t red, uint8_t green, uint8_t blue) const {
  const auto& palette = HalftonePalette();
  // Colour (10, 9, 20) shifts down to (1, 1, 2), which is cell 1058.
  size_t cell =
      (static_cast<size_t>(red >> kCellBits) * kCellsPerAxis + (green >> kCellBits)) * kCellsPerAxis +
      (blue >> kCellBits);
  uint8_t best = 0;
  int best_distance = std::numeric_limits<int>::max();
  // Candidates are in index order, so the first of equal distances is the lower index.
  for (uint32_t k = cell_start_[cell]; k < cell_start_[cell + 1]; ++k) {
    uint8_t index = candidates_[k];
    int d = Distance(palette[index], red, green, blue);
    if (d < best_distance) {
      best_distance = d;
      best = index;
    }
  }
  return best;
}

}  // namespace halvex::platform
