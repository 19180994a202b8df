/*
 * Codes the screen as chunks of changed rows, using two captures that take turns as newest and
 * reference. BuildChunk compares them row by row, stops between rows once the chunk passes its
 * mark and resumes there on the next call. At the end of a frame it has CaptureFrame overwrite the
 * reference, which then becomes the newest. ScrCommand carries that choice between the calls,
 * together with restart, pause and stop.
 */
#include "tray/SCRThread_encoder.h"

#include <algorithm>

namespace halvex::tray {
namespace {

int32_t Side(int32_t side) {
  return std::clamp(side, 0, kMaxScreenSide);
}

// The cleared reference: white with a one-pixel black outline, as a rectangle drawn over the whole
// image with the default pen and brush.
void ClearReference(platform::IndexedImage& image) {
  image.Fill(platform::kPaletteWhite);
  const int32_t w = image.width(), h = image.height();
  // An empty image has no edge rows: Row(h - 1) would ask for row -1.
  if (w == 0 || h == 0) return;
  auto top = image.Row(0), bottom = image.Row(h - 1);
  std::fill(top.begin(), top.end(), platform::kPaletteBlack);
  std::fill(bottom.begin(), bottom.end(), platform::kPaletteBlack);
  for (int32_t y = 0; y < h; ++y) {
    image.Row(y)[0] = platform::kPaletteBlack;
    image.Row(y)[w - 1] = platform::kPaletteBlack;
  }
}

}  // namespace

ScreenEncoder::ScreenEncoder(int32_t width, int32_t height, std::atomic<uint8_t>& scr_command)
    : CaptureA(Side(width), Side(height)), CaptureB(Side(width), Side(height)), ScrCommand(scr_command) {}

void ScreenEncoder::BuildChunk(const std::function<void()>& capture_frame) {
  const auto rows = static_cast<uint32_t>(height());
  count_ = static_cast<uint32_t>(EncodeChunkHeader(static_cast<uint32_t>(width()), rows, ChunkBuffer.data()));
  uint32_t i = resume_row_;
  while (i < rows) {
    // Tested before each row, so one row may run past the mark: 4095 columns take at most 10244
    // bytes, so 40960 grows to 51204 and FrameEnd still fits.
    if (count_ > kChunkMark) break;
    uint8_t command = ScrCommand.load();
    if (command == scr_command::kRestart) {
      // On a restart this clears CaptureB and captures nothing; CaptureA is then coded from row 0
      // against that plain picture.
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
    capture_frame();
    i = 0;
  }
  resume_row_ = i;
}

void ScreenEncoder::CaptureFrame(platform::Screen& screen) {
  uint8_t command = ScrCommand.load();
  switch (command) {
    case scr_command::kNewestB:
      screen.Capture(CaptureA);
      // The flip follows the capture and fails if another command arrived meanwhile, so a stop is
      // not overwritten.
      ScrCommand.compare_exchange_strong(command, scr_command::kNewestA);
      break;
    case scr_command::kNewestA:
      screen.Capture(CaptureB);
      ScrCommand.compare_exchange_strong(command, scr_command::kNewestB);
      break;
    case scr_command::kRestart:
      ClearReference(CaptureB);
      break;
    default:
      break;
  }
}

}  // namespace halvex::tray
