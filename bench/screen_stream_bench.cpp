// The screen stream through the whole stack: two Halvex programs on two virtual PCs over the cable model
// with USB 2.0 costs (250 us per command, 35 MB/s), A's viewer open on B's 1920 x 1080 screen.
//  - BM_FullyChangingScreen: B's screen changes completely every frame (two noise pictures in turn).
//    Reports the frames A shows per second, the full-screen changes it shows per second, and the link blocks
//    B sends per second against the model's unit rate (one 64 KiB unit per 250 us + 64 KiB / 35 MB/s).
//  - BM_ChangeLatency: on an otherwise still screen, a 256 x 256 square changes colour on B; the time
//    until A's viewer bitmap shows it, median of the runs.
// Asserts nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <thread>

#include "tests/two_halvex_fixture.h"

namespace halvex::e2e {
namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

platform::RgbImage Noise(uint32_t seed) {
  platform::RgbImage image{kWidth, kHeight, std::vector<uint8_t>(size_t{kWidth} * kHeight * 3)};
  std::mt19937 random(seed);
  for (auto& byte : image.rgb) byte = static_cast<uint8_t>(random());
  return image;
}

// Two programs linked over a cable with the cost model, A's viewer open on B.
struct StreamingPair {
  StreamingPair() {
    cable::CableConfig config;
    config.cost.enabled = true;
    cost = config.cost;
    cable = std::make_shared<cable::Cable>(config);
    a = std::make_unique<HalvexPc>(cable, 0, 1);
    b = std::make_unique<HalvexPc>(cable, 1, 1);
    a->Start();
    b->Start();
  }
  bool OpenViewer() {
    if (!Eventually([&] { return a->Settled() && b->Settled(); }, 30000)) return false;
    a->pc().ui().ClickMenuItem("nPIP");
    return Eventually([&] { return a->form()->link().PipImageValid.load(); }, 10000);
  }
  uint64_t Frames() { return a->form()->screen().FramesShown(); }
  double UnitRate() const { return 1.0 / (cost.latency_us / 1e6 + 65536.0 / cost.bytes_per_second); }

  cable::CostModel cost;
  std::shared_ptr<cable::Cable> cable;
  std::unique_ptr<HalvexPc> a, b;
};

void BM_FullyChangingScreen(benchmark::State& state) {
  StreamingPair pair;
  if (!pair.OpenViewer()) {
    state.SkipWithError("the viewer did not open");
    return;
  }
  const platform::RgbImage pictures[2] = {Noise(1), Noise(2)};
  std::atomic<bool> running{true};
  std::atomic<uint64_t> switches{0};
  // B's screen turns into the other picture as soon as A has shown a frame captured after the last
  // turn (two frame ends later), so every frame that travels is a fully changed one.
  std::thread changer([&] {
    std::string error;
    for (int n = 0; running.load(); ++n) {
      pair.b->pc().screen().SetContent(pictures[n % 2], &error);
      const uint64_t seen = pair.Frames();
      while (running.load() && pair.Frames() < seen + 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      switches.fetch_add(1);
    }
  });
  double frames = 0, blocks = 0, seconds = 0, changed = 0;
  for (auto _ : state) {
    const uint64_t shown = pair.Frames(), turned = switches.load();
    const size_t sent = pair.b->library().MessageBlocks();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames += static_cast<double>(pair.Frames() - shown);
    changed += static_cast<double>(switches.load() - turned);
    blocks += static_cast<double>(pair.b->library().MessageBlocks() - sent);
    seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  running.store(false);
  changer.join();
  state.counters["frames_per_s"] = frames / seconds;
  state.counters["full_changes_per_s"] = changed / seconds;
  state.counters["blocks_per_s"] = blocks / seconds;
  state.counters["model_units_per_s"] = pair.UnitRate();
  state.counters["of_unit_rate"] = blocks / seconds / pair.UnitRate();
}
BENCHMARK(BM_FullyChangingScreen)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ChangeLatency(benchmark::State& state) {
  StreamingPair pair;
  if (!pair.OpenViewer()) {
    state.SkipWithError("the viewer did not open");
    return;
  }
  platform::NearestPaletteIndex nearest;
  std::vector<double> latencies;
  int n = 0;
  for (auto _ : state) {
    const platform::PaletteColor colour =
        n++ % 2 ? platform::PaletteColor{255, 0, 0} : platform::PaletteColor{0, 0, 255};
    const uint8_t index = nearest(colour.red, colour.green, colour.blue);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the stream is idle again
    const auto start = std::chrono::steady_clock::now();
    pair.b->pc().screen().Fill(832, 412, 256, 256, colour);
    platform::ImageBitmap& bitmap = pair.a->form()->screen().viewer().image().Bitmap();
    // The square's last pixel in the last of its rows: the whole square has arrived.
    while (bitmap.Snapshot().Row(667)[1087] != index)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    latencies.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_ms"] = latencies[latencies.size() / 2];
  state.counters["max_ms"] = latencies.back();
}
BENCHMARK(BM_ChangeLatency)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvex::e2e

BENCHMARK_MAIN();
