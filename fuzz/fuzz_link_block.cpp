// Arbitrary link blocks for the dispatcher of a linked tray program on a virtual PC, the whole program
// running on its threads: every receive action runs for real (input, clipboard, windows, the PC's
// disk), so a block can only end in defined behaviour. Beside fuzz_link_dispatch (the same actions as
// functions on one thread, over ten times as fast) it is for what only the running program does: the
// hand-overs from the receive thread to the UI thread, the workers acting on what an action left (a
// screen the peer asked for captured, encoded and sent; the rotation carrying the posted messages; the
// file thread), and received files and their journal on the PC's disk and registry.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "fuzz/link_block_delivery.h"
#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_clocks.h"
#include "tray/Main_settings.h"
#include "tray/tests/fake_link_library.h"
#include "tray/tests/halvex_on_pc.h"

namespace {

using namespace halvex;

// The PC's folder is removed when the process ends (the program, still running then, is left to the
// exit), so fuzzing sessions leave no folders behind.
const std::filesystem::path& PcFolder() {
  static platform::testing::TempFolder folder{"fuzz"};
  return folder.path();
}

struct LinkedProgram {
  LinkedProgram() {
    platform::VirtualPcConfig config;
    config.root = PcFolder();
    config.clock = clock;
    // The screen thread captures and encodes the whole screen for a peer that asked for it: a small
    // screen keeps that to microseconds, with the same code paths.
    config.screen_width = 64;
    config.screen_height = 48;
    pc = std::make_unique<platform::VirtualPc>(config);
    library.SetChannelOpen(false);  // what the actions send is dropped
    program_thread = std::thread(
        [this] { tray::RunHalvex(*pc, library, [this](tray::TKVMForm& f) { created.store(&f); }); });
    while (!created.load()) std::this_thread::yield();
    form = std::make_unique<tray::testing::TKVMFormProbe>(*created.load());
    receiver = std::make_unique<fuzzing::KeepRunning>(*form);
    desktop = pc->HostPath(tray::ReadDesktopDir(pc->registry()));
  }
  // Each input meets the program as the one before met it: the link is dropped as a peer drops it
  // (a file still coming in is cut, the transfer window closes, sharing stops), what the UI thread
  // was handed has run, and files received whole are taken off the Desktop. Else every input leaves
  // notes, files and windows behind, the next one sees a different program, and the growing heap
  // makes each input a leak check.
  void Settle() {
    tray::PeerState drop;
    drop.link_control = tray::link_control::kDropLink;
    // On the UI thread, after what the input handed it: the drop's window steps then run there at
    // once, one hand-over instead of one per step (each a thread to wake, on another core as a rule).
    pc->ui().Synchronize([&] { receiver->ApplyPeerState(drop); });
    std::error_code ec;
    if (!std::filesystem::is_empty(desktop, ec)) {
      for (const auto& entry : std::filesystem::directory_iterator(desktop, ec))
        std::filesystem::remove_all(entry.path(), ec);
    }
    pc->ClearDebugLines();
  }
  // Every wait of the program returns at once, so the fuzzer keeps its pace.
  std::shared_ptr<platform::SteppingClock> clock = std::make_shared<platform::SteppingClock>();
  std::unique_ptr<platform::VirtualPc> pc;
  tray::testing::FakeLinkLibrary library;
  std::thread program_thread;  // runs for the whole fuzzing session
  std::atomic<tray::TKVMForm*> created{nullptr};
  std::unique_ptr<tray::testing::TKVMFormProbe> form;
  std::unique_ptr<fuzzing::KeepRunning> receiver;
  std::filesystem::path desktop;  // where received files land
};

}  // namespace

// Below 10 000 inputs a second by the work itself: the whole program reacts to each block on its own
// threads. An input took about 1.2 ms on one core: hand-overs to the UI thread and the workers'
// passes about half of it, libFuzzer's bookkeeping over the program's 24 000 counters a fifth, the
// dispatch on this thread an eighth; no input waits for real time or leaves state behind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LinkedProgram* linked = new LinkedProgram();  // lives until the process ends
  tray::testing::TKVMFormProbe& form = *linked->form;
  tray::LinkContext& link = form.link();
  tray::Synchronizer sync = [&](const std::function<void()>& step) { linked->pc->ui().Synchronize(step); };
  fuzzing::DeliverBlock(link, linked->receiver->Routes(), sync, data, size);
  // A hello block asks for a sync answer, which has no channel to go to: the sender would poll for
  // it until the next input.
  link.SyncNeeded.store(false);
  linked->Settle();
  return 0;
}
