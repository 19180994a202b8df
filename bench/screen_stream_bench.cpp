// The screen stream through the whole stack: two Halvex programs on two virtual PCs over the cable model
// (USB 2.0 costs: 250 us per command, 35 MB/s; or no cost), A's viewer open on B's 1920 x 1080 screen.
//  - BM_FullyChangingScreen: B's screen changes completely every frame (two noise pictures in turn).
//    Reports the frames A shows per second, the full-screen changes it shows per second, and the link blocks
//    B sends per second against the model's unit rate (one 64 KiB unit per 250 us + 64 KiB / 35 MB/s) and
//    against the library alone on the same model in the same run (two instances moving packets).
//  - BM_MovingSquare: a small square moves on B's otherwise still screen; the frames A shows that changed
//    its image, per second.
//  - BM_ChangeLatency: on an otherwise still screen, a 256 x 256 square changes colour on B; the time
//    until A's viewer bitmap shows it, median and maximum of the runs; with and without the cost model.
// A run that does not get there within its time-out reports an error, not figures. Asserts nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>

#include "bench/bench_library_pc.h"
#include "tests/support/two_halvex_in_process.h"

namespace halvex::e2e {
namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
using Clock = std::chrono::steady_clock;

platform::RgbImage Noise(uint32_t seed) {
  platform::RgbImage image{kWidth, kHeight, std::vector<uint8_t>(size_t{kWidth} * kHeight * 3)};
  std::mt19937 random(seed);
  for (auto& byte : image.rgb) byte = static_cast<uint8_t>(random());
  return image;
}

// Two programs linked over a cable (with the cost model when `cost`), A's viewer open on B.
struct StreamingPair {
  explicit StreamingPair(bool with_cost = true) {
    cable::CableConfig config;
    config.cost.enabled = with_cost;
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
  uint64_t ChangedFrames() { return a->form()->screen().ChangedFramesShown(); }
  // The frame ends B's capture thread has built.
  uint64_t SentFrames() { return b->form()->screen().thread()->encoder()->FramesEnded(); }
  double UnitRate() const { return 1.0 / (cost.latency_us / 1e6 + 65536.0 / cost.bytes_per_second); }

  cable::CostModel cost;
  std::shared_ptr<cable::Cable> cable;
  std::unique_ptr<HalvexPc> a, b;
};

// Units per second that the library alone moves one way over the same cost model, in this process and
// at this minute: two instances on virtual PCs of their own, the sender keeping at most 190 queued as
// the program's sender does. 0 when the cable does not link.
double LibraryAloneUnitsPerSecond(const cable::CableConfig& config, double seconds) {
  const auto root =
      std::filesystem::temp_directory_path() / ("halvex-stream-reference-" + std::to_string(::getpid()));
  auto cable = std::make_shared<cable::Cable>(config);
  auto pc_config = [&](int end) {
    platform::VirtualPcConfig c;
    c.root = root / (end == 0 ? "a" : "b");
    c.cable = std::shared_ptr<platform::CableEndpoint>(cable, &cable->end(end));
    return c;
  };
  double rate = 0;
  {
    devlib::BenchLibraryPc a(pc_config(0)), b(pc_config(1));
    if (a.Open() && b.Open() && Eventually([&] { return a.linked && b.linked; }, 10000)) {
      std::atomic<bool> running{true};
      std::thread sender([&] {
        std::vector<uint8_t> packet(devlib::kPacketSize, 0x5A);
        while (running.load()) {
          if (a.library.SendData(1, nullptr) > 190) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          } else {
            a.library.SendData(1, packet.data());
          }
        }
      });
      std::vector<uint8_t> buffer(devlib::kPacketSize);
      int got = 0;
      Clock::time_point first;
      const auto limit = Clock::now() + std::chrono::duration<double>(seconds + 5);
      while (Clock::now() < limit) {
        if (b.library.ReadData(1, buffer.data()) < 0) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
          continue;
        }
        if (got++ == 0) first = Clock::now();
        if (got > 1 && Clock::now() - first >= std::chrono::duration<double>(seconds)) {
          rate = (got - 1) / std::chrono::duration<double>(Clock::now() - first).count();
          break;
        }
      }
      running.store(false);
      sender.join();
    }
  }
  std::filesystem::remove_all(root);
  return rate;
}

void BM_FullyChangingScreen(benchmark::State& state) {
  StreamingPair pair;
  if (!pair.OpenViewer()) {
    state.SkipWithError("the viewer did not open");
    return;
  }
  const platform::RgbImage pictures[2] = {Noise(1), Noise(2)};
  std::atomic<bool> running{true};
  std::atomic<uint64_t> switches{0};
  // B's screen turns into the other picture as soon as B has sent a frame captured after the last turn
  // (two of B's own frame ends later), so every frame that travels is a fully changed one.
  std::thread changer([&] {
    std::string error;
    for (int n = 0; running.load(); ++n) {
      pair.b->pc().screen().SetContent(pictures[n % 2], &error);
      const uint64_t sent = pair.SentFrames();
      while (running.load() && pair.SentFrames() < sent + 2)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      switches.fetch_add(1);
    }
  });
  double frames = 0, blocks = 0, seconds = 0, changed = 0;
  for (auto _ : state) {
    const uint64_t shown = pair.Frames(), turned = switches.load();
    const size_t sent = pair.b->library().MessageBlocks();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    frames += static_cast<double>(pair.Frames() - shown);
    changed += static_cast<double>(switches.load() - turned);
    blocks += static_cast<double>(pair.b->library().MessageBlocks() - sent);
    seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  running.store(false);
  changer.join();
  if (blocks == 0) {
    state.SkipWithError("no block went");
    return;
  }
  cable::CableConfig config;
  config.cost = pair.cost;
  pair.a.reset();
  pair.b.reset();
  const double reference = LibraryAloneUnitsPerSecond(config, 5);
  state.counters["frames_per_s"] = frames / seconds;
  state.counters["full_changes_per_s"] = changed / seconds;
  state.counters["blocks_per_s"] = blocks / seconds;
  state.counters["model_units_per_s"] = pair.UnitRate();
  state.counters["of_unit_rate"] = blocks / seconds / pair.UnitRate();
  state.counters["library_alone_units_per_s"] = reference;
  state.counters["of_library_alone"] = reference > 0 ? blocks / seconds / reference : 0;
}
BENCHMARK(BM_FullyChangingScreen)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

void BM_MovingSquare(benchmark::State& state) {
  StreamingPair pair;
  if (!pair.OpenViewer()) {
    state.SkipWithError("the viewer did not open");
    return;
  }
  std::atomic<bool> running{true};
  // A 64 x 64 square crossing the screen by 8 pixels every 5 ms, on the desktop's colour.
  std::thread mover([&] {
    const platform::PaletteColor desktop{0, 128, 128}, square{255, 0, 0};
    platform::VirtualScreen& screen = pair.b->pc().screen();
    for (int32_t x = 0; running.load(); x = (x + 8) % (kWidth - 64)) {
      screen.Fill(x == 0 ? kWidth - 72 : x - 8, 500, 72, 64, desktop);
      screen.Fill(x, 500, 64, 64, square);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  double frames = 0, seconds = 0;
  for (auto _ : state) {
    const uint64_t shown = pair.ChangedFrames();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    frames += static_cast<double>(pair.ChangedFrames() - shown);
    seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  running.store(false);
  mover.join();
  state.counters["changed_frames_per_s"] = frames / seconds;
}
BENCHMARK(BM_MovingSquare)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void ChangeLatency(benchmark::State& state, bool with_cost) {
  StreamingPair pair(with_cost);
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
    const auto start = Clock::now();
    pair.b->pc().screen().Fill(832, 412, 256, 256, colour);
    platform::ImageBitmap& bitmap = pair.a->form()->screen().viewer().image().Bitmap();
    // The square's last pixel in the last of its rows: the whole square has arrived.
    while (bitmap.PixelAt(667, 1087) != index && Clock::now() - start < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    if (bitmap.PixelAt(667, 1087) != index) {
      state.SkipWithError("the change did not show within 5 s");
      return;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    latencies.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_ms"] = latencies[latencies.size() / 2];
  state.counters["max_ms"] = latencies.back();
}
void BM_ChangeLatency(benchmark::State& state) {
  ChangeLatency(state, true);
}
void BM_ChangeLatencyNoCost(benchmark::State& state) {
  ChangeLatency(state, false);
}
BENCHMARK(BM_ChangeLatency)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeLatencyNoCost)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvex::e2e

BENCHMARK_MAIN();
