// The screen stream decoder on arbitrary message streams, starting from an arbitrary bitmap size and
// validity, with messages cut short as well as whole: it may only ever write inside the bitmap (the
// sanitizers see any write beside it) and the bitmap never passes what the header can name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tray/SCRThread_codec.h"
#include "tray/link_block.h"

// Below 10 000 inputs a second by the work itself: each header of a new size makes and whitens a
// bitmap of up to 511 x 511 (a fresh mapping under ASan), half the time of a run. A corpus of 50-byte
// inputs took 270 us an input (30 us without the sanitizers).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace halvex;
  if (size < 4) return 0;
  platform::ImageBitmap bitmap;
  tray::ScreenDecoder decoder;
  std::atomic<bool> valid{(data[0] & 1) != 0};
  bitmap.Resize(data[1] % 64, data[2] % 64);
  const bool cut_short = (data[3] & 1) != 0;
  std::span<const uint8_t> stream(data + 4, size - 4);
  for (size_t pos = 0; pos < stream.size();) {
    auto length = tray::MessageLength(stream, pos);
    size_t take = length ? *length : 1;
    // Whole messages as the receive loop hands them over, or whatever is left of the input.
    size_t available = stream.size() - pos;
    if (take > available && !cut_short) break;
    auto message = stream.subspan(pos, take < available ? take : available);
    if (tray::ScreenDecoder::IsRunCode(message[0])) {
      decoder.ApplyRun(message, valid.load(), bitmap);
    } else if (message[0] == tray::code::kScreenChunkHeader && message.size() >= 5) {
      // Sizes up to 511 keep every bound in play without a 16 MB bitmap per input.
      const uint8_t header[5] = {message[0], static_cast<uint8_t>(message[1] & 0x01), message[2],
                                 static_cast<uint8_t>(message[3] & 0x01), message[4]};
      decoder.ApplyScreenMarker(header, valid, bitmap);
    } else {
      decoder.ApplyScreenMarker(message, valid, bitmap);
    }
    if (bitmap.width() > 511 || bitmap.height() > 511) std::abort();
    pos += take;
  }
  return 0;
}
