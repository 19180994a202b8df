#include "tray/SCRThread_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "wire/byte_order.h"

namespace halvex::tray {
namespace {

uint8_t* Put12(uint8_t* out, uint8_t kind, size_t value) {
  out[0] = static_cast<uint8_t>(kind | ((value >> 8) & 0x0F));
  out[1] = static_cast<uint8_t>(value & 0xFF);
  return out + 2;
}

uint32_t Get12(std::span<const uint8_t> message) {
  return message.size() < 2 ? 0 : wire::LoadBe12(message.data());
}

// The first column in [from, end) where the rows differ, or `end`; eight columns per step.
size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t from, size_t end) {
  size_t j = from;
  if constexpr (std::endian::native == std::endian::little) {
    for (; j + 8 <= end; j += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + j, 8);
      std::memcpy(&y, b + j, 8);
      if (x != y) return j + static_cast<size_t>(std::countr_zero(x ^ y) / 8);
    }
  }
  while (j < end && a[j] == b[j]) ++j;
  return j;
}

}  // namespace

size_t EncodeChunkHeader(uint32_t width, uint32_t height, uint8_t* out) {
  out[0] = screen_code::kScreenChunkHeader;
  out[1] = static_cast<uint8_t>(width >> 8);
  out[2] = static_cast<uint8_t>(width);
  out[3] = static_cast<uint8_t>(height >> 8);
  out[4] = static_cast<uint8_t>(height);
  return kChunkHeaderSize;
}

// Columns 0..W-2 are coded as runs; the last column always travels as LastPixel. A run opened on a
// pixel equal to its right neighbour is a RunFill, else a LiteralRun; a RunFill grows while the pixels
// keep its value, a literal while neighbours differ (so it takes the first pixel of an equal pair).
// A run that ends on a changed pixel leaves the decoder's column on the next one, so the next run
// needs no ColumnSelect; one that ends on an unchanged pixel does.
size_t EncodeRow(uint32_t row, std::span<const uint8_t> newest, std::span<const uint8_t> reference,
                 uint8_t* out) {
  const size_t width = newest.size();
  if (width == 0 || std::memcmp(newest.data(), reference.data(), width) == 0) return 0;
  const uint8_t* n = newest.data();
  const uint8_t* r = reference.data();
  const size_t last = width - 1;
  uint8_t* p = out;
  bool announced = false;
  bool column_lost = true;  // the decoder's column is not the next pixel's
  auto announce = [&] {
    if (!announced) p = Put12(p, screen_code::kRowSelect, row);
    announced = true;
  };
  size_t j = 0;
  for (;;) {
    size_t changed = FirstDifference(n, r, j, last);
    if (changed != j) column_lost = true;
    j = changed;
    if (j >= last) break;
    announce();
    if (column_lost) p = Put12(p, screen_code::kColumnSelect, j);
    const uint8_t value = n[j];
    size_t m = j + 1;
    if (value == n[j + 1]) {
      while (m < last && n[m] != r[m] && n[m] == value) ++m;
      p = Put12(p, screen_code::kRunFill, m - j);
      *p++ = value;
    } else {
      while (m < last && n[m] != r[m] && n[m - 1] != n[m]) ++m;
      p = Put12(p, screen_code::kLiteralRun, m - j);
      std::memcpy(p, n + j, m - j);
      p += m - j;
    }
    column_lost = false;
    j = m;
  }
  if (n[last] != r[last]) {
    announce();
    if (column_lost) p = Put12(p, screen_code::kColumnSelect, last);
    *p++ = screen_code::kLastPixel;
    *p++ = n[last];
  }
  return static_cast<size_t>(p - out);
}

size_t ScreenDecoder::Writable(size_t count, bool image_valid, const platform::ImageBitmap& bitmap) const {
  if (!image_valid || !RowPointer || *RowPointer >= static_cast<uint32_t>(bitmap.height())) return 0;
  const auto width = static_cast<uint32_t>(bitmap.width());
  return WriteColumn >= width ? 0 : std::min<size_t>(count, width - WriteColumn);
}

void ScreenDecoder::WriteLastPixel(std::span<const uint8_t> message, bool image_valid,
                                   platform::ImageBitmap& bitmap) {
  if (message.size() >= 2 && Writable(1, image_valid, bitmap) == 1) {
    bitmap.Fill(static_cast<int32_t>(*RowPointer), static_cast<int32_t>(WriteColumn), 1, message[1]);
    NoteRowWritten();
  }
  WriteColumn += 1;
}

void ScreenDecoder::ApplyRun(std::span<const uint8_t> message, bool image_valid,
                             platform::ImageBitmap& bitmap) {
  if (message.empty()) return;
  if (message[0] == screen_code::kLastPixel) {
    WriteLastPixel(message, image_valid, bitmap);
    return;
  }
  const uint32_t number = Get12(message);
  const auto row = static_cast<int32_t>(RowPointer.value_or(0));
  const auto column = static_cast<int32_t>(WriteColumn);
  switch (message[0] & 0xF0) {
    case screen_code::kRowSelect:
      if (image_valid) {
        RowPointer =
            number < static_cast<uint32_t>(bitmap.height()) ? std::optional<uint32_t>(number) : std::nullopt;
      }
      break;
    case screen_code::kColumnSelect:
      WriteColumn = number;
      break;
    case screen_code::kRunFill:
      if (message.size() >= 3) {
        const size_t count = Writable(number, image_valid, bitmap);
        bitmap.Fill(row, column, count, message[2]);
        if (count != 0) NoteRowWritten();
      }
      WriteColumn += number;
      break;
    case screen_code::kLiteralRun: {
      auto values = message.size() > 2 ? message.subspan(2) : std::span<const uint8_t>();
      const size_t count = Writable(std::min<size_t>(number, values.size()), image_valid, bitmap);
      bitmap.Write(row, column, values.first(count));
      if (count != 0) NoteRowWritten();
      WriteColumn += number;
      break;
    }
    default:
      break;
  }
}

void ScreenDecoder::NoteRowWritten() {
  changed_ = frame_changed_ = true;
  const auto row = static_cast<int32_t>(*RowPointer);
  if (dirty_first_ == dirty_end_) {
    dirty_first_ = row;
    dirty_end_ = row + 1;
  } else {
    dirty_first_ = std::min(dirty_first_, row);
    dirty_end_ = std::max(dirty_end_, row + 1);
  }
}

std::optional<std::pair<int32_t, int32_t>> ScreenDecoder::TakeDirtyRows() {
  if (dirty_first_ == dirty_end_) return std::nullopt;
  std::pair<int32_t, int32_t> rows{dirty_first_, dirty_end_};
  dirty_first_ = dirty_end_ = 0;
  return rows;
}

bool ScreenDecoder::KeepsSize(std::span<const uint8_t> header, bool image_valid,
                              const platform::ImageBitmap& bitmap) {
  if (!image_valid || header.size() < kChunkHeaderSize || header[0] != screen_code::kScreenChunkHeader)
    return false;
  const int32_t width = wire::LoadBe12(&header[1]), height = wire::LoadBe12(&header[3]);
  return width == bitmap.width() && height == bitmap.height();
}

bool ScreenDecoder::ApplyScreenMarker(std::span<const uint8_t> message, std::atomic<bool>& PipImageValid,
                                      platform::ImageBitmap& bitmap) {
  if (message.empty()) return false;
  switch (message[0]) {
    case screen_code::kScreenChunkHeader:
      if (message.size() < kChunkHeaderSize) return false;
      {
        const int32_t width = wire::LoadBe12(&message[1]), height = wire::LoadBe12(&message[3]);
        changed_ |= !PipImageValid.load() || width != bitmap.width() || height != bitmap.height();
        PipImageValid.store(true);
        bitmap.Resize(width, height);
        RowPointer.reset();
        return true;
      }
    case screen_code::kFrameEnd:
      return PipImageValid.load();
    default:
      return false;
  }
}

}  // namespace halvex::tray
