// The capture side of the screen stream: the two captures, the chunk being built and the frame
// position. TSCRThread drives it; CaptureFrame is its UI-thread part.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <span>

#include "platform/indexed_image.h"
#include "platform/screen.h"
#include "tray/SCRThread_codec.h"

namespace halvex::tray {

namespace scr_command {
inline constexpr uint8_t kNewestB = 0;  // running: CaptureB newest, CaptureA the reference
inline constexpr uint8_t kNewestA = 1;  // running: CaptureA newest, CaptureB the reference
inline constexpr uint8_t kRunning = kNewestB;
inline constexpr uint8_t kRestart = 12;
inline constexpr uint8_t kPaused = 13;
inline constexpr uint8_t kStopped = 15;
}  // namespace scr_command

class ScreenEncoder {
 public:
  // `width` x `height` is the screen size at thread start, cut to what the stream carries.
  ScreenEncoder(int32_t width, int32_t height, std::atomic<uint8_t>& scr_command);

  // Builds one chunk from ResumeRow on. `capture_frame` runs CaptureFrame on the UI thread and returns
  // when it has run.
  void BuildChunk(const std::function<void()>& capture_frame);
  // The UI-thread step: captures into the image that holds the reference (and flips ScrCommand; a
  // failed capture flips nothing and leaves the pair equal), or, on a restart, captures into CaptureA
  // and makes the reference differ from it at every pixel.
  void CaptureFrame(platform::Screen& screen);
  // The UI-thread step after a still frame and the loop's pause: captures the newest image afresh (the
  // reference is what the peer shows, since the frame changed nothing), so a change made during the
  // pause goes in the next frame rather than one later.
  void RefreshNewest(platform::Screen& screen);

  std::span<const uint8_t> Chunk() const { return {ChunkBuffer.data(), count_}; }
  // The chunk carries no row: the header and FrameEnd of a screen that has not changed.
  bool StillFrame() const {
    return count_ == kChunkHeaderSize + 1 && ChunkBuffer[kChunkHeaderSize] == screen_code::kFrameEnd;
  }
  void DiscardChunk() { count_ = 0; }
  uint32_t ResumeRow() const { return resume_row_; }
  // Frames whose FrameEnd was built so far (any thread).
  uint64_t FramesEnded() const { return frames_ended_.load(std::memory_order_relaxed); }
  int32_t width() const { return CaptureA.width(); }
  int32_t height() const { return CaptureA.height(); }

  platform::IndexedImage CaptureA;
  platform::IndexedImage CaptureB;

 private:
  std::atomic<uint8_t>& ScrCommand;
  std::array<uint8_t, kChunkBufferSize> ChunkBuffer{};
  uint32_t count_ = 0;
  uint32_t resume_row_ = 0;
  // The pair the last row was coded from; a pause or stop written meanwhile keeps it for the chunk.
  bool newest_is_b_ = false;
  std::atomic<uint64_t> frames_ended_{0};
};

}  // namespace halvex::tray
