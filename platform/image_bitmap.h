// The bitmap of an image control: an 8-bit halftone image that one thread writes pixel runs into while
// the UI thread resizes and paints it.
//
// How they avoid racing:
//  - Pixels are written and read through relaxed atomic byte accesses, so a paint may run while runs
//    are written and show a frame partly updated (which the screen stream allows), without a data race
//    and without a lock per run: the receive thread writes hundreds of thousands of runs a second.
//  - The size changes (Resize) only on the UI thread while the pixel writer waits for it: the receive
//    thread hands the stream's size message to the UI thread with Synchronize and writes no pixel
//    until it returns, so the pixel buffer never moves under a writer. Resize and Snapshot also hold a
//    mutex, so a reader on any other thread (the virtual PC's control) never sees a buffer being
//    replaced.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "platform/indexed_image.h"

namespace halvex::platform {

class ImageBitmap {
 public:
  int32_t width() const { return width_.load(std::memory_order_relaxed); }
  int32_t height() const { return height_.load(std::memory_order_relaxed); }

  // UI thread, no pixel writer running: pixels inside the old and the new size stay, the rest is white.
  void Resize(int32_t width, int32_t height);

  // The pixel writer; the pixels must lie inside the bitmap (no pixels: any place, nothing happens).
  void Fill(int32_t y, int32_t x, size_t count, uint8_t value);
  void Write(int32_t y, int32_t x, std::span<const uint8_t> values);

  // Any thread: one pixel, the white of an empty bitmap outside it (a probe that must not copy).
  uint8_t PixelAt(int32_t y, int32_t x) const;
  // Any thread: a copy of the pixels (a paint, a saved image).
  IndexedImage Snapshot() const;
  // The pixels into `out`, row after row, `stride` bytes apart (a paint into a DIB of its own).
  void CopyRows(uint8_t* out, size_t stride) const;
  // Rows [first, first + count) only (cut to the bitmap).
  void CopyRows(uint8_t* out, size_t stride, int32_t first, int32_t count) const;

 private:
  uint8_t* Address(int32_t y, int32_t x) const {
    return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width()) + static_cast<size_t>(x);
  }

  mutable std::mutex resize_mutex_;
  std::atomic<int32_t> width_{0};
  std::atomic<int32_t> height_{0};
  mutable std::vector<uint8_t> pixels_;  // touched only through atomic_ref while a writer may run
};

}  // namespace halvex::platform
