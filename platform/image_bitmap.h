// The bitmap of an image control: an 8-bit halftone image that one thread writes while the UI thread
// resizes and paints it.
//
// How they avoid racing: every reader and writer goes through Lock(), which holds the bitmap's mutex for
// as long as the returned Access lives. The receive thread locks once per pixel message (a run of at
// most 4095 pixels), the UI thread once per paint (the copy to the screen) and per size change, so
// neither waits long and nobody ever sees a half-resized pixel buffer. A paint may still land between
// two pixel messages and show a frame partly updated, which the stream allows.
// Nobody may call the UI thread (Synchronize) while holding an Access: the UI thread may be waiting
// for the same lock to paint.
#pragma once

#include <mutex>

#include "platform/indexed_image.h"

namespace halvex::platform {

class ImageBitmap {
 public:
  class Access {
   public:
    IndexedImage& image() { return bitmap_.image_; }
    int32_t width() const { return bitmap_.image_.width(); }
    int32_t height() const { return bitmap_.image_.height(); }

   private:
    friend class ImageBitmap;
    explicit Access(ImageBitmap& bitmap) : lock_(bitmap.mutex_), bitmap_(bitmap) {}
    std::unique_lock<std::mutex> lock_;
    ImageBitmap& bitmap_;
  };

  Access Lock() { return Access(*this); }

 private:
  std::mutex mutex_;
  IndexedImage image_;
};

}  // namespace halvex::platform
