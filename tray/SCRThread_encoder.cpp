#include "tray/SCRThread_encoder.h"

#include <algorithm>

namespace halvex::tray {
namespace {

int32_t Side(int32_t side) {
  return std::clamp(side, 0, kMaxScreenSide);
}

// The reference after a restart: it differs from the capture at every pixel, so the first frame sends
// the whole screen (white areas too, which a white reference would leave out).
void MakeReferenceDiffer(const platform::IndexedImage& capture, platform::IndexedImage& reference) {
  auto from = capture.Pixels();
  auto to = reference.Pixels();
  for (size_t i = 0; i < to.size() && i < from.size(); ++i) to[i] = static_cast<uint8_t>(~from[i]);
}

void CopyImage(const platform::IndexedImage& from, platform::IndexedImage& to) {
  std::copy(from.Pixels().begin(), from.Pixels().end(), to.Pixels().begin());
}

}  // namespace

ScreenEncoder::ScreenEncoder(int32_t width, int32_t height, std::atomic<uint8_t>& scr_command)
    : CaptureA(Side(width), Side(height)), CaptureB(Side(width), Side(height)), ScrCommand(scr_command) {}

void ScreenEncoder::BuildChunk(const std::function<void()>& capture_frame) {
  const auto rows = static_cast<uint32_t>(height());
  count_ = static_cast<uint32_t>(EncodeChunkHeader(static_cast<uint32_t>(width()), rows, ChunkBuffer.data()));
  uint32_t i = resume_row_;
  while (i < rows) {
    if (count_ > kChunkMark) break;
    uint8_t command = ScrCommand.load();
    if (command == scr_command::kRestart) {
      capture_frame();
      i = 0;
      // Only the restart becomes 1: a stop written meanwhile stays for the next chunk.
      ScrCommand.compare_exchange_strong(command, scr_command::kNewestA);
      newest_is_b_ = false;
    } else if (command == scr_command::kNewestB || command == scr_command::kNewestA) {
      newest_is_b_ = command == scr_command::kNewestB;
    }
    const auto& newest = newest_is_b_ ? CaptureB : CaptureA;
    const auto& reference = newest_is_b_ ? CaptureA : CaptureB;
    const auto y = static_cast<int32_t>(i);
    count_ +=
        static_cast<uint32_t>(EncodeRow(i, newest.Row(y), reference.Row(y), ChunkBuffer.data() + count_));
    ++i;
  }
  if (i >= rows) {
    ChunkBuffer[count_++] = screen_code::kFrameEnd;
    frames_ended_.fetch_add(1, std::memory_order_relaxed);
    capture_frame();
    i = 0;
  }
  resume_row_ = i;
}

void ScreenEncoder::CaptureFrame(platform::Screen& screen) {
  uint8_t command = ScrCommand.load();
  switch (command) {
    case scr_command::kNewestB:
    case scr_command::kNewestA: {
      const bool into_a = command == scr_command::kNewestB;
      platform::IndexedImage& target = into_a ? CaptureA : CaptureB;
      if (!screen.Capture(target)) {
        // No picture (a secure desktop): the newest stays the last good frame, and the next frame,
        // coded against a copy of it, sends nothing until a capture succeeds.
        CopyImage(into_a ? CaptureB : CaptureA, target);
        break;
      }
      ScrCommand.compare_exchange_strong(command, into_a ? scr_command::kNewestA : scr_command::kNewestB);
      break;
    }
    case scr_command::kRestart:
      // The peer gets the whole screen: the capture first (the last good frame when it fails), then a
      // reference that differs from it everywhere.
      if (!screen.Capture(CaptureA) && newest_is_b_) CopyImage(CaptureB, CaptureA);
      MakeReferenceDiffer(CaptureA, CaptureB);
      break;
    default:
      break;
  }
}

void ScreenEncoder::RefreshNewest(platform::Screen& screen) {
  const uint8_t command = ScrCommand.load();
  if (command == scr_command::kNewestB) screen.Capture(CaptureB);
  if (command == scr_command::kNewestA) screen.Capture(CaptureA);
}

}  // namespace halvex::tray
