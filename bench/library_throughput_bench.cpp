// Payload throughput of the whole library stack: two library instances on two virtual PCs, one
// sending packets, the other reading them, over the in-process cable model — once with no cost per
// command, once with the model charging USB 2.0 costs. Prints MB/s, CPU time per 64 KiB unit and the
// ratio to the goal (400 MB/s) or to the modeled capacity. Asserts nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include "bench/bench_library_pc.h"
#include "cable/cable.h"

namespace halvex::devlib {
namespace {

constexpr double kGoalMBps = 400.0;

platform::VirtualPcConfig PcOnCable(std::shared_ptr<cable::Cable> cable, int end,
                                    const std::filesystem::path& root) {
  platform::VirtualPcConfig config;
  config.root = root;
  config.cable = std::shared_ptr<platform::CableEndpoint>(cable, &cable->end(end));
  return config;
}

double ProcessCpuSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

void RunTransfer(benchmark::State& state, bool usb2_cost) {
  const auto root = std::filesystem::temp_directory_path() / ("halvex-bench-" + std::to_string(::getpid()));
  cable::CableConfig config;
  if (usb2_cost) config.cost.enabled = true;
  const cable::CostModel cost = config.cost;
  auto cable = std::make_shared<cable::Cable>(config);
  {
    BenchLibraryPc a(PcOnCable(cable, 0, root / "a")), b(PcOnCable(cable, 1, root / "b"));
    if (!a.Open() || !b.Open()) {
      state.SkipWithError("the cable did not open");
      return;
    }
    while (!a.linked || !b.linked) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const int units = static_cast<int>(state.range(0));
    std::vector<uint8_t> packet(kPacketSize, 0x5A);
    double cpu = 0, transfer_seconds = 0;
    int64_t moved = 0;
    for (auto _ : state) {
      const double cpu_start = ProcessCpuSeconds();
      std::thread sender([&] {
        for (int n = 0; n < units; ++n) {
          while (a.library.SendData(1, nullptr) >= 100)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
          a.library.SendData(1, packet.data());
        }
      });
      std::vector<uint8_t> buffer(kPacketSize);
      // Steady state: from the first packet in to the last, so the reader's idle wake-up (up to one
      // 50 ms idle poll) is not counted as transfer time.
      std::chrono::steady_clock::time_point first;
      for (int got = 0; got < units;) {
        if (b.library.ReadData(1, buffer.data()) >= 0) {
          if (got++ == 0) first = std::chrono::steady_clock::now();
        } else {
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
      state.SetIterationTime(seconds);
      transfer_seconds += seconds;
      sender.join();
      cpu += ProcessCpuSeconds() - cpu_start;
      moved += units - 1;
    }
    state.SetBytesProcessed(moved * static_cast<int64_t>(kPacketSize));
    const double mbps = static_cast<double>(moved) * kPacketSize / 1e6 / transfer_seconds;
    state.counters["MB/s"] = mbps;
    state.counters["cpu_us_per_unit"] = cpu * 1e6 / static_cast<double>(moved);
    if (usb2_cost) {
      // What the model lets through one way: one 64 KiB transfer per unit on each end.
      const double seconds_per_unit =
          cost.latency_us / 1e6 + static_cast<double>(kTransferUnitSize) / cost.bytes_per_second;
      const double capacity = kPacketSize / seconds_per_unit / 1e6;
      state.counters["capacity_MB/s"] = capacity;
      state.counters["of_capacity"] = mbps / capacity;
    } else {
      state.counters["goal_MB/s"] = kGoalMBps;
      state.counters["of_goal"] = mbps / kGoalMBps;
    }
  }
  std::filesystem::remove_all(root);
}

void BM_PayloadZeroLatencyCable(benchmark::State& state) {
  RunTransfer(state, false);
}
void BM_PayloadUsb2CostCable(benchmark::State& state) {
  RunTransfer(state, true);
}

BENCHMARK(BM_PayloadZeroLatencyCable)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_PayloadUsb2CostCable)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace halvex::devlib

BENCHMARK_MAIN();
