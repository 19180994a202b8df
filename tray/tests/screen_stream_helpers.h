// Test helpers for the screen stream: walking a chunk's messages into a decoder as the receive loop
// does, and the row coder written out pixel by pixel, step for step as the stream's rules state it,
// to hold the fast encoder against.
#pragma once

#include <span>
#include <vector>

#include "platform/image_bitmap.h"
#include "tray/SCRThread_codec.h"
#include "tray/link_block.h"

namespace halvex::tray::testing {

// Feeds every message of `chunk` to the decoder's entries; returns how many repainted the viewer (as
// the viewer does: accepted, with something changed).
inline int DecodeChunk(std::span<const uint8_t> chunk, ScreenDecoder& decoder, std::atomic<bool>& valid,
                       platform::ImageBitmap& bitmap) {
  int repaints = 0;
  for (size_t pos = 0; pos < chunk.size();) {
    auto length = MessageLength(chunk, pos);
    if (!length || pos + *length > chunk.size()) break;
    auto message = chunk.subspan(pos, *length);
    if (ScreenDecoder::IsRunCode(chunk[pos])) {
      decoder.ApplyRun(message, valid.load(), bitmap);
    } else if (decoder.ApplyScreenMarker(message, valid, bitmap) && decoder.TakeChanged()) {
      ++repaints;
    }
    pos += *length;
  }
  return repaints;
}

// One row coded pixel by pixel with an explicit run state.
inline std::vector<uint8_t> ReferenceEncodeRow(uint32_t i, std::span<const uint8_t> N,
                                               std::span<const uint8_t> R) {
  enum class RunState { kNone, kFill, kLiteral, kClosed };
  std::vector<uint8_t> out;
  const size_t W = N.size();
  auto emit12 = [&](uint8_t kind, size_t v) {
    out.push_back(static_cast<uint8_t>(kind | (v >> 8)));
    out.push_back(static_cast<uint8_t>(v));
  };
  bool announced = false;
  RunState state = RunState::kNone;
  size_t length = 0, count_at = 0;
  auto last_pixel = [&] {
    if (N[W - 1] == R[W - 1]) return;
    if (!announced) emit12(0xA0, i);
    if (state == RunState::kNone) emit12(0xB0, W - 1);
    out.push_back(0xE0);
    out.push_back(N[W - 1]);
  };
  if (W == 1) last_pixel();
  for (size_t j = 0; j + 1 < W; ++j) {
    if (N[j] == R[j]) {
      state = RunState::kNone;
      length = 0;
    } else {
      if (!announced) {
        emit12(0xA0, i);
        announced = true;
        state = RunState::kNone;
        length = 0;
      }
      if (state == RunState::kNone) emit12(0xB0, j);
      if (state == RunState::kNone || state == RunState::kClosed) {
        count_at = out.size();
        if (N[j] == N[j + 1]) {
          emit12(0xC0, 1);
          out.push_back(N[j]);
          state = RunState::kFill;
        } else {
          emit12(0xD0, 1);
          out.push_back(N[j]);
          state = RunState::kLiteral;
        }
        length = 1;
      } else if (state == RunState::kFill) {
        ++length;
        out[count_at] = static_cast<uint8_t>(0xC0 | (length >> 8));
        out[count_at + 1] = static_cast<uint8_t>(length);
        if (N[j] != N[j + 1]) state = RunState::kClosed, length = 0;
      } else {
        ++length;
        out[count_at] = static_cast<uint8_t>(0xD0 | (length >> 8));
        out[count_at + 1] = static_cast<uint8_t>(length);
        out.push_back(N[j]);
        if (N[j] == N[j + 1]) state = RunState::kClosed, length = 0;
      }
    }
    if (j == W - 2) last_pixel();
  }
  return out;
}

}  // namespace halvex::tray::testing
