// The screen stream's bytes: the row encoder of the capture side and the decoder of the viewer side.
// This is the one place where the stream's codes are laid out.
//
// A chunk: ScreenChunkHeader (ED, width, height), the coded rows, and FrameEnd (EE) when it ends the
// frame. A row: RowSelect (Ax yy), then for every stretch of changed pixels a ColumnSelect (Bx xx) and
// runs, RunFill (Cx nn value) or LiteralRun (Dx nn values...), and LastPixel (E0 value) for the last
// column. x and yy/xx/nn are 12-bit numbers: the low nibble of the code holds bits 11..8.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "platform/image_bitmap.h"

namespace halvex::tray {

namespace screen_code {
inline constexpr uint8_t kRowSelect = 0xA0;
inline constexpr uint8_t kColumnSelect = 0xB0;
inline constexpr uint8_t kRunFill = 0xC0;
inline constexpr uint8_t kLiteralRun = 0xD0;
inline constexpr uint8_t kLastPixel = 0xE0;
inline constexpr uint8_t kScreenChunkHeader = 0xED;
inline constexpr uint8_t kFrameEnd = 0xEE;
}  // namespace screen_code

inline constexpr size_t kChunkBufferSize = 65520;
inline constexpr size_t kChunkHeaderSize = 5;
// Rows are added while the chunk holds at most this many bytes.
inline constexpr size_t kChunkMark = 40960;
// The largest side the stream carries: the header's 12-bit sizes hold 4095 at most.
inline constexpr int32_t kMaxScreenSide = 4095;

// The most bytes one coded row of `width` pixels can take: every other pixel changed costs a column
// select and a one-pixel run (2.5 bytes per pixel), plus the row select and the last pixel's codes.
constexpr size_t MaxRowBytes(size_t width) {
  return (width * 5 + 1) / 2 + 6;
}
static_assert(kChunkMark + MaxRowBytes(kMaxScreenSide) + 1 <= kChunkBufferSize,
              "one worst-case row and FrameEnd fit behind the mark");

// Codes row `row` of the newest capture against the reference (same width) into `out`, which has room
// for MaxRowBytes(width). Returns the bytes written: 0 when the row is unchanged.
size_t EncodeRow(uint32_t row, std::span<const uint8_t> newest, std::span<const uint8_t> reference,
                 uint8_t* out);

// Writes a ScreenChunkHeader; returns its length.
size_t EncodeChunkHeader(uint32_t width, uint32_t height, uint8_t* out);

// The viewer side. State kept from message to message and block to block.
class ScreenDecoder {
 public:
  // Whether a stream code goes to ApplyRun, on the receive thread (the row, column and run codes and
  // LastPixel), rather than to ApplyScreenMarker.
  static constexpr bool IsRunCode(uint8_t code) {
    return code >= screen_code::kRowSelect && code <= screen_code::kLastPixel;
  }
  // Receive-thread entry: RowSelect, ColumnSelect, RunFill, LiteralRun and LastPixel (a pixel write
  // like the runs: handing it to the UI thread cost a round trip per row). `message` holds the message
  // (a message cut short writes only the pixels it holds). Pixels land only while `image_valid`, on the
  // selected row, inside the bitmap; WriteColumn advances all the same.
  void ApplyRun(std::span<const uint8_t> message, bool image_valid, platform::ImageBitmap& bitmap);
  // UI-thread entry, ApplyScreenMarker: ScreenChunkHeader and FrameEnd (the header resizes the bitmap,
  // so the receive thread must wait meanwhile). Returns whether to repaint the image.
  bool ApplyScreenMarker(std::span<const uint8_t> message, std::atomic<bool>& PipImageValid,
                         platform::ImageBitmap& bitmap);
  // Whether pixels landed or the bitmap changed size since the last call: the frames of a still screen
  // carry no rows, and repainting the viewer for each of them would keep the UI thread busy painting
  // the same picture (under Wine the other windows were then never painted).
  bool TakeChanged() { return std::exchange(changed_, false); }
  // Receive thread: a ScreenChunkHeader that keeps the bitmap's size (and the image valid) needs no
  // resize, so no hand-over to the UI thread; it only forgets the row.
  static bool KeepsSize(std::span<const uint8_t> header, bool image_valid,
                        const platform::ImageBitmap& bitmap);
  void ApplyHeaderOfSameSize() { RowPointer.reset(); }
  // Whether pixels landed since the last call (a frame that showed a change).
  bool TakeFrameChanged() { return std::exchange(frame_changed_, false); }
  // The rows pixels landed in since the last call, as [first, end); nullopt when none.
  std::optional<std::pair<int32_t, int32_t>> TakeDirtyRows();

  // The selected row of the bitmap, none when no row is selected or it lies outside the bitmap.
  std::optional<uint32_t> RowPointer;
  uint32_t WriteColumn = 0;

 private:
  // How many of `count` pixels from WriteColumn on land inside the bitmap on the selected row.
  size_t Writable(size_t count, bool image_valid, const platform::ImageBitmap& bitmap) const;
  void WriteLastPixel(std::span<const uint8_t> message, bool image_valid, platform::ImageBitmap& bitmap);

  void NoteRowWritten();

  bool changed_ = false;
  bool frame_changed_ = false;
  int32_t dirty_first_ = 0;
  int32_t dirty_end_ = 0;  // dirty_first_ == dirty_end_: no row
};

}  // namespace halvex::tray
