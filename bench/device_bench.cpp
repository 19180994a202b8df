// One transfer unit from PC A to PC B through device objects on the cable model: the poll, the
// write, the peer's poll and the read, by pass-through and with B on the user-mode channel.
#include <benchmark/benchmark.h>

#include "cable/cable.h"
#include "devlib/device_object.h"
#include "devlib/tests/device_test_pc.h"

namespace {

using namespace halvex;
using devlib::testing::DevicePc;
using devlib::testing::DevicePcOptions;

DevicePcOptions On(cable::Cable& model, int end, bool raw_access) {
  DevicePcOptions options;
  options.raw_drive_access = raw_access;
  options.end = std::shared_ptr<platform::CableEndpoint>(&model.end(end), [](platform::CableEndpoint*) {});
  return options;
}

void UnitAcross(benchmark::State& state, bool b_user_mode) {
  cable::Cable model;
  DevicePc pc_a(On(model, 0, true)), pc_b(On(model, 1, !b_user_mode));
  devlib::DeviceObject a(pc_a.environment()), b(pc_b.environment());
  a.SetTarget('E', 0, -1, -1);
  b.SetTarget('E', 0, -1, -1);
  if (!a.Open(0) || !b.Open(0)) {
    state.SkipWithError("no cable");
    return;
  }
  devlib::PollReply reply{};
  a.PollStatus(3, 0, &reply);
  b.PollStatus(3, 0, &reply);
  std::vector<uint8_t> unit(65536, 0x5A), got(65536);
  for (auto _ : state) {
    a.PollStatus(3, 1, &reply);
    a.WritePacket(unit);
    b.PollStatus(3, 0, &reply);
    b.ReadPacket(got);
    benchmark::DoNotOptimize(got.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 65536);
}

void BM_UnitByPassThrough(benchmark::State& state) {
  UnitAcross(state, false);
}
void BM_UnitToUserModePc(benchmark::State& state) {
  UnitAcross(state, true);
}

BENCHMARK(BM_UnitByPassThrough);
BENCHMARK(BM_UnitToUserModePc);

}  // namespace

BENCHMARK_MAIN();
