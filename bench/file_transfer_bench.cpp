// A 256 MiB file from one Halvex program to another over the halvex-cable daemon with the USB 2.0
// cost model (--cost): file bytes per second against what the model carries, and the peak resident
// size of the sending and the receiving program. Asserts nothing.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/tests/virtual_pc_fixture.h"
#include "tests/child_process.h"

namespace {

namespace fs = std::filesystem;
using halvex::e2e::Child;

constexpr uint64_t kFileSize = 256ull << 20;
// The model's cost per 64 KiB unit (cable/cable_config.h) and the 65520-byte packet it carries.
constexpr double kSecondsPerUnit = 250e-6 + 65536.0 / 35e6;
constexpr double kCapacityMBps = 65520.0 / kSecondsPerUnit / 1e6;

bool Command(const fs::path& root, const std::string& line, std::string* answer) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (root / "control.sock").c_str());
  answer->clear();
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            write(fd, (line + "\n").data(), line.size() + 1) == static_cast<ssize_t>(line.size() + 1);
  char buffer[4096];
  while (ok && answer->find("ok\n") == std::string::npos && answer->find("error") == std::string::npos) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    answer->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return ok;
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
    std::string dir = folder.path().string();
    fs::path source = folder.path() / "pcA" / "C" / "data" / "big.bin";
    fs::create_directories(source.parent_path());
    {
      std::mt19937_64 random(256);
      std::ofstream out(source, std::ios::binary);
      std::vector<uint64_t> chunk(1 << 17);
      for (uint64_t written = 0; written < kFileSize; written += chunk.size() * 8) {
        for (auto& word : chunk) word = random();
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size() * 8));
      }
    }
    Child cable({HALVEX_CABLE_PROGRAM, "--a", dir + "/a.sock", "--b", dir + "/b.sock", "--cost"}, {},
                dir + "/cable.out");
    halvex::e2e::WaitForText(cable, "ready", 5000);
    Child a({HALVEX_PROGRAM}, {"HALVEX_PC_ROOT=" + dir + "/pcA", "HALVEX_VIRTUAL_CABLE=" + dir + "/a.sock"},
            dir + "/a.out");
    Child b({HALVEX_PROGRAM}, {"HALVEX_PC_ROOT=" + dir + "/pcB", "HALVEX_VIRTUAL_CABLE=" + dir + "/b.sock"},
            dir + "/b.out");
    std::string answer;
    for (int i = 0; i < 400; ++i) {
      Command(folder.path() / "pcB", "menu", &answer);
      if (answer.find("name=nPIP caption=\"KVM PIP\" visible=1 enabled=1") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    fs::path target = folder.path() / "pcB" / "C" / "Users" / "User" / "Desktop" / "big.bin";
    auto start = std::chrono::steady_clock::now();
    Command(folder.path() / "pcA", "drop-files SCRForm \"C:\\\\data\\\\big.bin\"", &answer);
    // Arrived: the whole size written and B's transfer window closed by TransferDone.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
      std::error_code ec;
      if (fs::file_size(target, ec) == kFileSize && !ec) {
        Command(folder.path() / "pcB", "form Transfer", &answer);
        if (answer.find("visible=0") != std::string::npos) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    double mbps = static_cast<double>(kFileSize) / 1e6 / seconds;
    state.counters["file_MB/s"] = mbps;
    state.counters["capacity_MB/s"] = kCapacityMBps;
    state.counters["of_capacity"] = mbps / kCapacityMBps;
    state.counters["sender_peak_rss_MiB"] = static_cast<double>(PeakResidentKib(a.pid())) / 1024;
    state.counters["receiver_peak_rss_MiB"] = static_cast<double>(PeakResidentKib(b.pid())) / 1024;
    cable.Signal(SIGTERM);
  }
}
BENCHMARK(BM_File256MiBOverUsb2Model)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
