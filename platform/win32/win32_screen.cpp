#include "platform/win32/win32_screen.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/halftone_palette.h"
#include "platform/win32/win32_halftone_bitmap.h"

namespace halvex::platform {

Win32Screen::~Win32Screen() {
  FreeDib();
}

ScreenSize Win32Screen::Size() {
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void Win32Screen::FreeDib() {
  if (dib_) DeleteObject(static_cast<HBITMAP>(dib_));
  dib_ = nullptr;
  bits_ = nullptr;
  dib_width_ = dib_height_ = 0;
}

bool Win32Screen::MakeDib(int32_t width, int32_t height) {
  if (dib_ && dib_width_ == width && dib_height_ == height) return true;
  FreeDib();
  HalftoneBitmapInfo info = HalftoneBitmapHeader(width, height);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !bits) return false;
  dib_ = dib;
  bits_ = static_cast<uint8_t*>(bits);
  dib_width_ = width;
  dib_height_ = height;
  return true;
}

bool Win32Screen::Capture(IndexedImage& image) {
  ScreenSize screen = Size();
  const int32_t width = std::min(screen.width, image.width()),
                height = std::min(screen.height, image.height());
  if (width <= 0 || height <= 0) return true;
  if (!MakeDib(width, height)) return false;
  HDC screen_dc = GetDC(nullptr);
  if (!screen_dc) return false;
  HDC memory = CreateCompatibleDC(screen_dc);
  bool copied = false;
  if (memory) {
    HGDIOBJ old = SelectObject(memory, static_cast<HBITMAP>(dib_));
    copied = BitBlt(memory, 0, 0, width, height, screen_dc, 0, 0, SRCCOPY) != FALSE;
    GdiFlush();
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  ReleaseDC(nullptr, screen_dc);
  if (!copied) return false;
  const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};  // DIB rows are DWORD aligned
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(image.Row(y).data(), bits_ + y * stride, static_cast<size_t>(width));
  return true;
}

}  // namespace halvex::platform
