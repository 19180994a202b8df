// Arbitrary link blocks for the dispatcher and every feature's receive actions, called on this thread
// as the functions they are: the program's objects on a virtual PC, none of its threads started. This
// thread made the forms, so it is the program's UI thread and every UI step runs in place. Checked:
// nothing is written outside the Desktop (received files live in memory behind the Desktop guard), no
// input crashes, and once the peer drops the link the program is where a dropped link leaves it.
// What it cannot reach (hand-overs between the threads, the transmit rotation, files on a disk) is
// fuzz_link_block's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "fuzz/desktop_guard.h"
#include "fuzz/link_block_delivery.h"
#include "platform/tests/forwarding_platform.h"
#include "platform/tests/virtual_pc_fixture.h"
#include "tray/tests/fake_link_library.h"

namespace {

using namespace halvex;

constexpr const char* kDesktop = "C:\\Users\\User\\Desktop";  // a new virtual PC's

// Time moves on by each wait, and each wait runs what the waiter leaves to the link's threads: a
// poster that finds the UI message writer's slot full waits for the writer to take it. So the writer
// takes its turn, and the sender's part is done too (the half sent, and dropped by the closed channel).
class WaitRunsWriter : public platform::Clock {
 public:
  HALVEX_NOT_FUZZED void Sleep(uint32_t milliseconds) override {
    now_ += milliseconds;
    if (!link_) return;
    tray::LinkContext& context = link_->context();
    context.TxFill.store(0);
    context.TxTurn.store(tray::turn::kMessages, std::memory_order_release);
    link_->writer().Pass();
  }
  HALVEX_NOT_FUZZED uint64_t NowMs() override { return now_; }
  void Attach(tray::Link& link) { link_ = &link; }

 private:
  uint64_t now_ = 0;
  tray::Link* link_ = nullptr;
};

// The virtual PC with its files in memory behind the guard.
class PcWithGuardedFiles : public platform::testing::ForwardingPlatform {
 public:
  explicit PcWithGuardedFiles(platform::VirtualPc& pc) : ForwardingPlatform(pc) {}
  platform::Files& files() override { return files_; }
  fuzzing::MemoryFiles& memory_files() { return files_.files(); }

 private:
  fuzzing::DesktopGuard files_{kDesktop};
};

// The screen's actions with the peer's screen no wider or higher than 255: each header of a new size
// makes and whitens a bitmap, up to 16 MiB for the 4095 x 4095 a header can name, and most inputs
// change the size. Every bound stays in play (the pixels against the bitmap's edges, a size of 0).
class SmallScreens : public tray::ScreenReceiver {
 public:
  explicit SmallScreens(tray::ScreenSharing& screen) : screen_(screen) {}
  void ScreenRun(std::span<const uint8_t> message) override { screen_.ScreenRun(message); }
  HALVEX_NOT_FUZZED void ScreenMarker(std::span<const uint8_t> message) override {
    if (message[0] != tray::screen_code::kScreenChunkHeader || message.size() < tray::kChunkHeaderSize ||
        message.size() > sizeof header_) {
      screen_.ScreenMarker(message);
      return;
    }
    std::copy(message.begin(), message.end(), header_);
    header_[1] &= 0xF0;  // the upper nibbles are no part of the size
    header_[3] &= 0xF0;
    screen_.ScreenMarker({header_, message.size()});
  }
  void BlockDone() override { screen_.BlockDone(); }

 private:
  tray::ScreenSharing& screen_;
  uint8_t header_[16] = {};
};

// The PC's folder is removed when the process ends (the program is left to the exit), so fuzzing
// sessions leave no folders behind.
const std::filesystem::path& PcFolder() {
  static platform::testing::TempFolder folder{"fuzz"};
  return folder.path();
}

HALVEX_NOT_FUZZED void Expect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The program as TKVMForm::FormCreate leaves it for the receive actions, without the threads it starts:
// the system's locale read, the Desktop found. (The report worker of keyboard/mouse sharing is made
// with its object and sleeps: nothing here forwards input.)
struct ProgramWithoutThreads {
  ProgramWithoutThreads() {
    platform::VirtualPcConfig config;
    config.root = PcFolder();
    config.clock = clock;
    config.screen_width = 64;  // the viewer's bitmap is the peer's size; this is only the PC's own
    config.screen_height = 48;
    pc = std::make_unique<platform::VirtualPc>(config);
    guarded = std::make_unique<PcWithGuardedFiles>(*pc);
    library.SetChannelOpen(false);  // what the actions send is dropped
    main_form = std::make_unique<tray::TKVMForm>(*guarded, library);
    form = std::make_unique<tray::testing::TKVMFormProbe>(*main_form);
    clock->Attach(form->link_object());
    form->km().Start();
    form->files().ReadDesktop();
    receiver = std::make_unique<fuzzing::KeepRunning>(*form);
    screens = std::make_unique<SmallScreens>(form->screen());
  }
  tray::LinkRoutes Routes() { return {*receiver, *screens, form->km(), form->files()}; }
  // The peer drops the link, the UI thread runs what was posted to it, and the program must be where a
  // dropped link leaves it. Then the received files go, so every input starts from an empty Desktop.
  void Settle() {
    tray::PeerState drop;
    drop.link_control = tray::link_control::kDropLink;
    receiver->ApplyPeerState(drop);
    pc->ui().ProcessMessages();
    const tray::KmFlags km = form->km().state().Flags();
    Expect(!form->link().LinkUp.load() && !form->link().PeerLinked.load(), "after the link drop: linked");
    Expect(!km.km_armed && !km.km_on_peer && !km.edge_switching && !km.edge_entering,
           "after the link drop: sharing on");
    Expect(!form->screen().ViewerVisible(), "after the link drop: the viewer shows");
    Expect(!form->files().TransferWindowVisible(), "after the link drop: the transfer window shows");
    Expect(!form->km().MouseHideVisible() && !form->km().RemoteFormVisible(),
           "after the link drop: a sharing window shows");
    Expect(guarded->memory_files().OpenFiles() == 0, "after the link drop: a received file open");
    guarded->memory_files().Clear();
    pc->input().ClearInjected();
    pc->ClearDebugLines();
  }

  std::shared_ptr<WaitRunsWriter> clock = std::make_shared<WaitRunsWriter>();
  std::unique_ptr<platform::VirtualPc> pc;
  std::unique_ptr<PcWithGuardedFiles> guarded;
  tray::testing::FakeLinkLibrary library;
  std::unique_ptr<tray::TKVMForm> main_form;
  std::unique_ptr<tray::testing::TKVMFormProbe> form;
  std::unique_ptr<fuzzing::KeepRunning> receiver;
  std::unique_ptr<SmallScreens> screens;
};

}  // namespace

// No leak check after each input (a flag given on the command line still wins): the program lives
// across inputs, so its bounded state moves between them (a deque's blocks, a string outgrowing its
// buffer, the notes of the transfer window), and libFuzzer, which counts the allocations and frees of
// one input, read many inputs as possible leaks and scanned the whole heap for each, two
// thirds of the run's time. A leak still fails the run: LeakSanitizer checks the heap at the exit.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char no_leak_check[] = "-detect_leaks=0";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, no_leak_check);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

// Byte 0 is where the block meets the program: bits 0-1 the Mode the link comes up with (none, PIP,
// KM Switch: what LinkEstablished restores), bit 2 a peer that has shown it is linked (its hello is
// then a program that started again), bit 3 the block's bytes after the input all its first byte when
// that is a sync value (so a sync block can be; another value would fill the block with thousands of
// messages). The rest is the block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ProgramWithoutThreads* program = new ProgramWithoutThreads();  // lives until the process ends
  if (size == 0) return 0;
  const uint8_t start = data[0];
  tray::testing::TKVMFormProbe& form = *program->form;
  // Status 1, as the library reports a link coming up: a new turn cycle, nothing queued to send.
  form.OnDeviceStatus(KLYDLL_STATUS_LINK_UP);
  form.program().Mode.store((start & 3) % 3);
  form.program().SetTrayIndex(tray::tray_icon::kCableReady);
  form.link().PeerLinked.store((start & 4) != 0);
  const bool sync_value = size > 1 && (data[1] == tray::kSyncUp || data[1] == tray::kSyncHello);
  const uint8_t rest = (start & 8) != 0 && sync_value ? data[1] : 0;
  tray::Synchronizer sync = [&](const std::function<void()>& step) { program->pc->ui().Synchronize(step); };
  fuzzing::DeliverBlock(form.link(), program->Routes(), sync, data + 1, size - 1, rest);
  // A crossing of the pointer is entered and ended within its action.
  Expect(!form.km().state().EdgeEntering(), "after the block: a crossing half entered");
  program->Settle();
  return 0;
}
