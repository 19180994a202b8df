// The screen stream's hot paths on a 1920 x 1080 frame: comparing an unchanged frame (beside memcmp of
// the same bytes in the same run), coding a fully changed frame (noise, and a desktop-like picture of
// flat areas and text-like stripes), and decoding the chunks of that frame into a viewer bitmap.
// Figures: bytes/s for the compare, pixels/s (items) for coding and decoding. Asserts nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <random>
#include <vector>

#include "tray/SCRThread_codec.h"
#include "tray/SCRThread_encoder.h"
#include "tray/link_block.h"

namespace halvex::tray {
namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

enum Picture { kNoise = 0, kDesktop = 1 };

void Paint(platform::IndexedImage& image, Picture picture, uint32_t seed) {
  std::mt19937 random(seed);
  for (int32_t y = 0; y < image.height(); ++y) {
    auto row = image.Row(y);
    for (int32_t x = 0; x < image.width(); ++x) {
      if (picture == kNoise) {
        row[x] = static_cast<uint8_t>(random());
      } else {
        // Windows of flat colour with lines of "text": short runs of two colours.
        bool text = (y % 16) < 9 && ((x / 7 + y / 16 + seed) % 3 != 0);
        row[x] = text ? static_cast<uint8_t>((x * 31 + y + seed) % 5 == 0 ? 0 : 255)
                      : static_cast<uint8_t>(20 + ((x / 240 + y / 270 + seed) % 8) * 25);
      }
    }
  }
}

struct Frames {
  explicit Frames(Picture picture) : encoder(kWidth, kHeight, command) {
    Paint(encoder.CaptureA, picture, 1);
    Paint(encoder.CaptureB, picture, 2);
    if (picture == kNoise) {
      // Every pixel differs from the reference.
      auto a = encoder.CaptureA.Pixels(), b = encoder.CaptureB.Pixels();
      for (size_t i = 0; i < a.size(); ++i)
        if (a[i] == b[i]) b[i] = static_cast<uint8_t>(a[i] + 1);
    }
  }
  // All chunks of one frame, back to back.
  std::vector<std::vector<uint8_t>> EncodeFrame() {
    std::vector<std::vector<uint8_t>> chunks;
    bool done = false;
    command.store(scr_command::kNewestB);
    while (!done) {
      encoder.BuildChunk([&] { done = true; });
      chunks.emplace_back(encoder.Chunk().begin(), encoder.Chunk().end());
    }
    return chunks;
  }
  std::atomic<uint8_t> command{scr_command::kNewestB};
  ScreenEncoder encoder;
};

void BM_CompareUnchangedFrame(benchmark::State& state) {
  std::atomic<uint8_t> command{scr_command::kNewestB};
  ScreenEncoder encoder(kWidth, kHeight, command);
  Paint(encoder.CaptureA, kDesktop, 1);
  encoder.CaptureB = encoder.CaptureA;
  size_t bytes = 0;
  for (auto _ : state) {
    command.store(scr_command::kNewestB);
    bool done = false;
    while (!done) encoder.BuildChunk([&] { done = true; });
    bytes += encoder.Chunk().size();
  }
  benchmark::DoNotOptimize(bytes);
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_CompareUnchangedFrame)->Unit(benchmark::kMicrosecond);

void BM_MemcmpSameBytes(benchmark::State& state) {
  std::vector<uint8_t> a(size_t{kWidth} * kHeight, 7), b(a);
  for (auto _ : state) {
    int result = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      result |= std::memcmp(a.data() + y * kWidth, b.data() + y * kWidth, kWidth);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_MemcmpSameBytes)->Unit(benchmark::kMicrosecond);

void BM_EncodeChangedFrame(benchmark::State& state) {
  Frames frames(static_cast<Picture>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& chunk : frames.EncodeFrame()) bytes += chunk.size();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
  state.counters["stream_bytes_per_frame"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
  state.SetLabel(state.range(0) == kNoise ? "noise" : "desktop");
}
BENCHMARK(BM_EncodeChangedFrame)->Arg(kNoise)->Arg(kDesktop)->Unit(benchmark::kMicrosecond);

void BM_DecodeChangedFrame(benchmark::State& state) {
  Frames frames(static_cast<Picture>(state.range(0)));
  auto chunks = frames.EncodeFrame();
  platform::ImageBitmap bitmap;
  ScreenDecoder decoder;
  std::atomic<bool> valid{false};
  for (auto _ : state) {
    for (const auto& chunk : chunks) {
      std::span<const uint8_t> block(chunk);
      for (size_t pos = 0; pos < block.size();) {
        size_t length = *MessageLength(block, pos);
        auto message = block.subspan(pos, length);
        if (ScreenDecoder::IsRunCode(block[pos])) {
          decoder.ApplyRun(message, valid.load(std::memory_order_relaxed), bitmap);
        } else {
          decoder.ApplyScreenMarker(message, valid, bitmap);
        }
        pos += length;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
  state.SetLabel(state.range(0) == kNoise ? "noise" : "desktop");
}
BENCHMARK(BM_DecodeChangedFrame)->Arg(kNoise)->Arg(kDesktop)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace halvex::tray

BENCHMARK_MAIN();
