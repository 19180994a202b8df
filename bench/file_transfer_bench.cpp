// A 256 MiB file from one Halvex program to another over the halvex-cable daemon with the USB 2.0
// cost model (--cost): file bytes per second against what the model carries, and the peak resident
// size of the sending and the receiving program. The model's nominal capacity leaves out what the
// daemon's sockets cost per command on this machine, so the same minute also measures the library
// alone over its own halvex-cable --cost (the reference): what the cable carries here, as the
// programs' ceiling. Asserts nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench/bench_library_pc.h"
#include "platform/tests/virtual_pc_fixture.h"
#include "tests/support/control_socket.h"
#include "tests/support/two_programs.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;
using halvex::test_support::CableProcess;
using halvex::test_support::TwoPrograms;

constexpr uint64_t kFileSize = 256ull << 20;
// The model's cost per 64 KiB unit (cable/cable_config.h) and the 65520-byte packet it carries.
constexpr double kSecondsPerUnit = 250e-6 + 65536.0 / 35e6;
constexpr double kCapacityMBps = 65520.0 / kSecondsPerUnit / 1e6;
// A packet carries 65280 bytes of a file.
constexpr double kFileBytesPerPacket = 65280.0 / 65520.0;
constexpr int kReferencePackets = static_cast<int>(kFileSize / 65280);

// Payload MB/s of the library alone between two in-process instances, each on its virtual PC plugged
// into a halvex-cable --cost of its own by socket: the sender keeps at most 200 packets queued, as the
// file thread does; timed from the first packet in to the last. 0 when the cable does not link.
double ReferencePayloadMBps(const fs::path& dir) {
  fs::create_directories(dir / "reference");
  // Let go after the two PCs below, which would otherwise look for it again once it stopped.
  CableProcess cable(dir / "reference", HALVEX_CABLE_PROGRAM);
  if (!cable.Plug({"--cost"}, 5000)) return 0;
  auto config = [&](char end) {
    halvex::platform::VirtualPcConfig c;
    c.root = dir / "reference" / (std::string("pc") + end);
    c.cable_address = cable.End(end);
    return c;
  };
  halvex::devlib::BenchLibraryPc a(config('a')), b(config('b'));
  if (!a.Open() || !b.Open()) return 0;
  for (int i = 0; i < 2000 && !(a.linked && b.linked); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!a.linked || !b.linked) return 0;
  std::atomic<bool> running{true};
  std::thread sender([&] {
    std::vector<uint8_t> packet(65520, 0x5A);
    for (int n = 0; n < kReferencePackets && running.load(); ++n) {
      while (running.load() && a.library.SendData(1, nullptr) > 200)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      a.library.SendData(1, packet.data());
    }
  });
  std::vector<uint8_t> buffer(65520);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::chrono::steady_clock::time_point first;
  int got = 0;
  while (got < kReferencePackets && std::chrono::steady_clock::now() < limit) {
    if (b.library.ReadData(1, buffer.data()) >= 0) {
      if (got++ == 0) first = std::chrono::steady_clock::now();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
  running.store(false);
  sender.join();
  if (got < kReferencePackets) return 0;  // timed out: no figure
  return (kReferencePackets - 1) * 65520.0 / 1e6 / seconds;
}

// VmHWM of a process, in KiB.
long PeakResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void BM_File256MiBOverUsb2Model(benchmark::State& state) {
  for (auto _ : state) {
    halvex::platform::testing::TempFolder folder("file-bench");
    fs::path source = folder.path() / "pcA" / "C" / "data" / "big.bin";
    fs::create_directories(source.parent_path());
    {
      std::mt19937_64 random(256);
      std::ofstream out(source, std::ios::binary);
      std::vector<uint64_t> chunk(1 << 17);
      for (uint64_t written = 0; written < kFileSize; written += chunk.size() * 8) {
        for (auto& word : chunk) word = random();
        out.write(reinterpret_cast<const char*>(chunk.data()),
                  static_cast<std::streamsize>(chunk.size() * 8));
      }
    }
    CableProcess cable(folder.path(), HALVEX_CABLE_PROGRAM);
    cable.Plug({"--cost"}, 5000);
    TwoPrograms programs(folder.path(), HALVEX_PROGRAM);
    programs.Launch('A');
    programs.Launch('B');
    // Linked: B's "KVM PIP" usable.
    halvex::test_support::Eventually(
        [&] {
          return programs.Ask('B', "menu").find("name=nPIP caption=\"KVM PIP\" visible=1 enabled=1") !=
                 std::string::npos;
        },
        20000, 50);
    fs::path target = folder.path() / "pcB" / "C" / "Users" / "User" / "Desktop" / "big.bin";
    auto start = std::chrono::steady_clock::now();
    std::string answer =
        halvex::test_support::Control(folder.path() / "pcA", "drop-files SCRForm \"C:\\\\data\\\\big.bin\"");
    // Arrived: the whole size written and B's transfer window closed by TransferDone.
    bool arrived = false;
    while (!arrived && std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
      std::error_code ec;
      if (fs::file_size(target, ec) == kFileSize && !ec) {
        answer = halvex::test_support::Control(folder.path() / "pcB", "form Transfer");
        arrived = answer.find("visible=0") != std::string::npos;
      }
      if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!arrived) {
      // The time-out is no throughput: a figure from it would read as a slow success.
      state.SkipWithError("the file did not arrive whole within 120 s");
      return;
    }
    state.SetIterationTime(seconds);
    double mbps = static_cast<double>(kFileSize) / 1e6 / seconds;
    state.counters["file_MB/s"] = mbps;
    state.counters["capacity_MB/s"] = kCapacityMBps;
    state.counters["of_capacity"] = mbps / kCapacityMBps;
    state.counters["sender_peak_rss_MiB"] =
        static_cast<double>(PeakResidentKib(programs.Program('A').pid())) / 1024;
    state.counters["receiver_peak_rss_MiB"] =
        static_cast<double>(PeakResidentKib(programs.Program('B').pid())) / 1024;
    // Gone before the reference, which would share the machine with them otherwise.
    programs.Kill('A');
    programs.Kill('B');
    cable.Stop();
    double reference = ReferencePayloadMBps(folder.path());
    if (reference <= 0) {
      state.SkipWithError("the library-alone reference did not link or did not finish within 120 s");
      return;
    }
    state.counters["reference_MB/s"] = reference;
    state.counters["of_reference"] = reference > 0 ? mbps / (reference * kFileBytesPerPacket) : 0;
  }
}
BENCHMARK(BM_File256MiBOverUsb2Model)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
