// Arbitrary bytes into the virtual cable's frame reader and both directions' decoders; every frame
// that decodes must encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/virtual/cable/cable_protocol.h"

namespace cp = halvex::platform::cable_protocol;

namespace {

void CheckRoundTrip(const cp::Frame& frame, const std::vector<uint8_t>& encoded) {
  std::vector<uint8_t> original(5 + frame.payload.size());
  uint32_t length = static_cast<uint32_t>(frame.payload.size() + 1);
  for (int i = 0; i < 4; ++i) original[i] = static_cast<uint8_t>(length >> (8 * i));
  original[4] = frame.type;
  std::copy(frame.payload.begin(), frame.payload.end(), original.begin() + 5);
  if (encoded != original) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Fed in two pieces, as a socket might deliver them.
  cp::FrameReader reader;
  size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  reader.Feed(std::span(data, cut));
  for (int round = 0; round < 2; ++round) {
    while (std::optional<cp::Frame> frame = reader.Next()) {
      if (std::optional<cp::Request> request = cp::DecodeRequest(*frame))
        CheckRoundTrip(*frame, cp::Encode(*request));
      if (std::optional<cp::Message> message = cp::DecodeMessage(*frame))
        CheckRoundTrip(*frame, cp::Encode(*message));
    }
    if (round == 0) reader.Feed(std::span(data + cut, size - cut));
  }
  return 0;
}
