// Screen facet on Windows: GDI. The screen DC is blitted into an 8-bit DIB section whose colour table
// is the halftone palette, so GDI itself maps every pixel to its nearest entry. The DIB is kept while
// the capture size stays the same.
#pragma once

#include <cstdint>

#include "platform/screen.h"

namespace halvex::platform {

class Win32Screen : public Screen {
 public:
  Win32Screen() = default;
  ~Win32Screen() override;
  Win32Screen(const Win32Screen&) = delete;
  Win32Screen& operator=(const Win32Screen&) = delete;

  ScreenSize Size() override;
  bool Capture(IndexedImage& image) override;

 private:
  bool MakeDib(int32_t width, int32_t height);
  void FreeDib();

  // The cached DIB section (HBITMAP and its bits) and its size.
  void* dib_ = nullptr;
  uint8_t* bits_ = nullptr;
  int32_t dib_width_ = 0;
  int32_t dib_height_ = 0;
};

}  // namespace halvex::platform
