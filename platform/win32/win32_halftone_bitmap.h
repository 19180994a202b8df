// The header of an 8-bit, top-down device-independent bitmap in the halftone palette: the screen
// capture's DIB section and the viewer's paint both describe their rows with it, so the colours are
// the palette's on both ends of a link.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/halftone_palette.h"

namespace halvex::platform {

struct HalftoneBitmapInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[kPaletteSize];
  BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// `width` x `rows` pixels, the first row on top (as IndexedImage and ImageBitmap keep them).
HalftoneBitmapInfo HalftoneBitmapHeader(int32_t width, int32_t rows);

}  // namespace halvex::platform
