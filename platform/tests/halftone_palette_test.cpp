/*
 * Checks the fixed 256-colour palette and the NearestPaletteIndex lookup built over it.
 * BruteForceNearest scans the whole palette and serves as the reference; the lookup must return
 * the same index, not merely an equally close colour. The palette's own entries, seeded random
 * colours and a regular grid over the colour cube are compared in turn.
 */
#include "platform/halftone_palette.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

namespace halvex::platform {
namespace {

uint8_t BruteForceNearest(uint8_t r, uint8_t g, uint8_t b) {
  const auto& palette = HalftonePalette();
  int best = 0, best_distance = 1 << 30;
  for (int i = 0; i < 256; ++i) {
    int dr = palette[i].red - r, dg = palette[i].green - g, db = palette[i].blue - b;
    int d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lowest index on a tie, so the lookup must break ties the
    // same way.
    if (d < best_distance) best_distance = d, best = i;
  }
  return static_cast<uint8_t>(best);
}

TEST(HalftonePalette, DistinctEntriesWithBlackFirstAndWhiteLast) {
  const auto& palette = HalftonePalette();
  std::set<std::tuple<int, int, int>> colours;
  for (const auto& c : palette) colours.insert({c.red, c.green, c.blue});
  EXPECT_EQ(colours.size(), 256u);
  EXPECT_EQ(palette[kPaletteBlack], (PaletteColor{0, 0, 0}));
  EXPECT_EQ(palette[kPaletteWhite], (PaletteColor{255, 255, 255}));
}

TEST(HalftonePalette, NearestIndexIsExact) {
  NearestPaletteIndex nearest;
  const auto& palette = HalftonePalette();
  // This holds only because the entries are distinct: a duplicate would resolve to its lower
  // index.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(nearest(palette[i].red, palette[i].green, palette[i].blue), i);
  // The fixed seed makes a failing colour come up again on the next run.
  std::mt19937 random(3);
  for (int n = 0; n < 200000; ++n) {
    auto r = static_cast<uint8_t>(random()), g = static_cast<uint8_t>(random()),
         b = static_cast<uint8_t>(random());
    ASSERT_EQ(nearest(r, g, b), BruteForceNearest(r, g, b)) << int(r) << "," << int(g) << "," << int(b);
  }
  // Cell corners, where a cell's candidates are tightest.
  for (int r = 0; r < 256; r += 7)
    for (int g = 0; g < 256; g += 7)
      for (int b = 0; b < 256; b += 7) ASSERT_EQ(nearest(r, g, b), BruteForceNearest(r, g, b));
}

}  // namespace
}  // namespace halvex::platform
