// Keyboard and mouse sharing: how long the hooks hold each event of the system's input (the decision; the
// reports go from their worker), how many reports a second reach the cable, and the time from a hardware
// event on A to the input on B, with the cable's USB 2.0 cost model (250 us per command).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cable/cable.h"
#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_pc.h"
#include "tray/UMouseHide_hook_steps.h"
#include "tray/UMouseHide_report_sender.h"

namespace {

using namespace halvex;
using Clock = std::chrono::steady_clock;

// The decision alone: what a hook costs the system's input per event besides its waits.
void BM_HookDecisionPerEvent(benchmark::State& state) {
  tray::KmView view;
  view.km_armed = view.km_on_peer = view.link_up = true;
  view.screen = {1920, 1080, 0, 0, 1920, 1080};
  tray::KmReport report;
  tray::HookCarry carry;
  platform::MouseHookEvent move{platform::MouseAction::kMove, 1969, 1099, 0, 0, false, false};
  for (auto _ : state) {
    tray::MouseDecision d = tray::DecideMouse(move, view, report, carry);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_HookDecisionPerEvent);

// A forwarded move end to end: the user's move on A through A's hook (decide, queue the report for the
// worker that sends it on the cable's drive, 10 ms apart), the cable, B's driver and B's cursor. Reports per
// second and the latency from the event on A until B's cursor moved. Both PCs have Windows 10's 15.6 ms
// timer tick. `spaced`: the moves come more than the worker's 10 ms pace apart (the wait not timed), so the
// latency is a report's own; back to back each move also waits for the pace after the one before.
void BM_ForwardedMoveToPeer(benchmark::State& state) {
  const bool cost_model = state.range(0) != 0;
  const bool spaced = state.range(1) != 0;
  cable::CableConfig config;
  config.cost.enabled = cost_model;
  auto model = std::make_shared<cable::Cable>(config);
  platform::testing::TempFolder folder("km-bench");
  auto end = [&](int i) { return std::shared_ptr<platform::CableEndpoint>(model, &model->end(i)); };
  platform::VirtualPcConfig a_config, b_config;
  a_config.root = folder.path() / "a";
  a_config.cable = end(0);
  b_config.root = folder.path() / "b";
  b_config.cable = end(1);
  a_config.timer_resolution_ms = b_config.timer_resolution_ms = platform::TimerTick::kWindows10Ms;
  platform::VirtualPc a(a_config), b(b_config);
  auto drive = a.drives().OpenRawDrive('E', nullptr);
  if (!drive) {
    state.SkipWithError("no cable drive");
    return;
  }
  tray::KmView view;
  view.km_armed = view.km_on_peer = view.link_up = true;
  view.screen = a.input().Screen();
  view.park = {view.screen.width - 1, view.screen.height - 1};
  tray::KmReport report;
  tray::HookCarry carry;
  tray::KmReportSender sender(a.clock(),
                              [&](const platform::PassThroughRequest& r) { drive->PassThrough(r, {}); });
  std::chrono::nanoseconds hold{0}, latency{0};
  // Neither PC runs a message loop here: each hook runs on the thread that delivers its event.
  a.input().hooks().SetRunner({}, {});
  auto hook = a.input().InstallMouseHook([&](const platform::MouseHookEvent& e) {
    auto start = Clock::now();
    tray::MouseDecision d = tray::DecideMouse(e, view, report, carry);
    a.input().SetCursorPosition(view.park.x, view.park.y);
    if (d.reports) sender.QueueReport(report.request());
    hold += Clock::now() - start;
    return d.verdict;
  });
  // B sees the move as hardware input from the cable's mouse function (its hook on A's report worker).
  b.input().hooks().SetRunner({}, {});
  std::atomic<Clock::rep> seen_on_b{0};
  auto b_hook = b.input().InstallMouseHook([&](const platform::MouseHookEvent&) {
    seen_on_b.store(Clock::now().time_since_epoch().count());
    return platform::HookVerdict::kPass;
  });
  a.input().SetCursorPosition(5000, 5000);
  int32_t step = 1;
  for (auto _ : state) {
    auto start = Clock::now();
    a.input().UserMouseMove(step, 0);
    // The hook only queues: the move is through once B's input has it.
    while (seen_on_b.load() < start.time_since_epoch().count()) std::this_thread::yield();
    latency += Clock::duration(seen_on_b.load()) - start.time_since_epoch();
    step = -step;
    if (spaced) {
      state.PauseTiming();
      std::this_thread::sleep_for(std::chrono::milliseconds(tray::KmReportSender::kPaceMs + 2));
      state.ResumeTiming();
    }
  }
  double events = static_cast<double>(state.iterations());
  state.counters["reports_per_s"] = benchmark::Counter(events, benchmark::Counter::kIsRate);
  state.counters["latency_ms"] = std::chrono::duration<double, std::milli>(latency).count() / events;
  state.counters["hook_hold_ms"] = std::chrono::duration<double, std::milli>(hold).count() / events;
}
BENCHMARK(BM_ForwardedMoveToPeer)
    ->ArgsProduct({{0, 1}, {0}})
    ->ArgNames({"usb2_cost", "spaced"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Spaced moves spend most of their time in the untimed wait: a fixed count keeps the run short.
BENCHMARK(BM_ForwardedMoveToPeer)
    ->ArgsProduct({{0, 1}, {1}})
    ->ArgNames({"usb2_cost", "spaced"})
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
