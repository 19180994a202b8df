#include "platform/win32/win32_halftone_bitmap.h"

namespace halvex::platform {

HalftoneBitmapInfo HalftoneBitmapHeader(int32_t width, int32_t rows) {
  HalftoneBitmapInfo info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = width;
  info.header.biHeight = -rows;  // negative: top-down
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = kPaletteSize;
  const auto& palette = HalftonePalette();
  for (size_t i = 0; i < kPaletteSize; ++i)
    info.colours[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
  return info;
}

}  // namespace halvex::platform
