// The UI facet's contract (platform/ui.h), one source for both backends: built against the virtual PC
// in the linux presets and against the real window system under Wine in the windows preset. What
// only one backend has (the virtual PC's snapshots and scripted user, the Win32 window styles and
// fonts) is tested beside its backend.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/tests/contract/contract_platform.h"
#include "platform/ui.h"

namespace halvex::platform::contract {
namespace {

// Forms and their handlers run on the thread that made them: each test's own thread.
class UiContract : public ::testing::Test {
 protected:
  Ui& ui() { return pc_->ui(); }
  // Null where the system shows no windows (Wine without a display).
  std::unique_ptr<Form> MakeForm(const std::string& name, const Bounds& bounds = {0, 0, 300, 200}) {
    auto form = ui().CreateForm(name, name, bounds);
    return form->Handle() != 0 ? std::move(form) : nullptr;
  }

  ContractPlatform pc_{"ui-contract"};
};

#define REQUIRE_FORM(form) \
  if (!(form)) GTEST_SKIP() << "no window system here"

TEST_F(UiContract, PostedMessagesReachTheFormInOrderAndCloseHasItsDefault) {
  auto form = MakeForm("KVMForm", {0, 0, 494, 308});
  REQUIRE_FORM(form);
  std::vector<std::pair<uint32_t, uintptr_t>> seen;
  bool closed = false;
  form->SetMessageHandler([&](const WindowMessage& m, intptr_t*) {
    EXPECT_TRUE(ui().IsUiThread());
    if (m.message != 1030 && m.message != 1029 && m.message != window_message::kClose) return false;
    seen.emplace_back(m.message, m.wparam);
    return m.message != window_message::kClose;  // the close message goes on to its default
  });
  form->SetOnClose([&] { closed = true; });
  form->Show();

  // Posts from other threads, as the device library's watcher and workers post.
  std::thread poster([&] {
    EXPECT_FALSE(ui().IsUiThread());
    EXPECT_TRUE(ui().PostWindowMessage(form->Handle(), 1030, 21, 0));
    EXPECT_TRUE(ui().PostWindowMessage(form->Handle(), 1029, 1, 7));
    EXPECT_TRUE(ui().PostWindowMessage(form->Handle(), window_message::kClose, 0, 0));
  });
  poster.join();
  EXPECT_TRUE(seen.empty()) << "nothing runs before the loop does";
  ui().ProcessMessages();
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uintptr_t>>{{1030, 21}, {1029, 1}, {16, 0}}));
  EXPECT_TRUE(closed);
  EXPECT_FALSE(form->Visible());

  // A close handler that closes the same form again runs once (the PIP viewer's close does so).
  int closes = 0;
  form->SetOnClose([&] {
    ++closes;
    form->Close();
  });
  form->Show();
  EXPECT_TRUE(form->Visible());
  form->Close();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(form->Visible());

  // A post to a form destroyed before the loop ran is dropped quietly; one to a window that no longer
  // exists is refused.
  WindowHandle gone = form->Handle();
  EXPECT_TRUE(ui().PostWindowMessage(gone, 1030, 22, 0));
  form.reset();
  ui().ProcessMessages();
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_FALSE(ui().PostWindowMessage(gone, 1030, 23, 0));
}

// The loop runs Synchronize steps and timer ticks on the UI thread until Quit; afterwards the UI
// thread still runs a step in place, and another thread's step is refused instead of waiting for a loop
// that has ended.
TEST_F(UiContract, TheLoopRunsStepsAndTimersUntilQuitThenRefusesOtherThreadsSteps) {
  auto form = MakeForm("KVMForm");
  REQUIRE_FORM(form);
  std::atomic<int> ticks{0};
  std::atomic<bool> tick_off_thread{false};
  auto timer = ui().CreateTimer(10, [&] {
    if (!ui().IsUiThread()) tick_off_thread = true;
    ++ticks;
  });
  EXPECT_FALSE(timer->Enabled()) << "a timer starts disabled";
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  ui().ProcessMessages();
  EXPECT_EQ(ticks.load(), 0);
  timer->SetEnabled(true);
  EXPECT_TRUE(timer->Enabled());

  std::atomic<bool> synchronized{false};
  std::thread worker([&] {
    EXPECT_FALSE(ui().IsUiThread());
    EXPECT_TRUE(ui().Synchronize([&] { synchronized = ui().IsUiThread(); }));
    EXPECT_TRUE(synchronized.load()) << "Synchronize returns after the step ran";
    while (ticks.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ui().Quit(5);
  });
  EXPECT_EQ(ui().Run(), 5);
  worker.join();
  EXPECT_FALSE(tick_off_thread.load());

  timer->SetEnabled(false);
  const int stopped_at = ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  ui().ProcessMessages();
  EXPECT_EQ(ticks.load(), stopped_at) << "a disabled timer does not tick";

  bool ran_here = false;
  EXPECT_TRUE(ui().Synchronize([&] { ran_here = true; }));
  EXPECT_TRUE(ran_here);
  bool ran_there = false, accepted = true;
  std::thread late([&] { accepted = ui().Synchronize([&] { ran_there = true; }); });
  late.join();
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(ran_there);
}

TEST_F(UiContract, ControlsAndTheFormKeepWhatTheProgramSets) {
  auto form = MakeForm("KVMForm");
  REQUIRE_FORM(form);
  EXPECT_EQ(form->Name(), "KVMForm");
  form->SetCaption("About Halvex");
  EXPECT_EQ(form->Caption(), "About Halvex");
  form->SetBounds({10, 20, 220, 160});
  EXPECT_EQ(form->GetBounds(), (Bounds{10, 20, 220, 160}));
  EXPECT_FALSE(form->Visible()) << "hidden until shown";

  Label& label = form->AddLabel("L1", {18, 70, 40, 13}, "FW Core");
  EXPECT_EQ(label.Name(), "L1");
  EXPECT_EQ(label.Text(), "FW Core");
  label.SetText("0x05");
  EXPECT_EQ(label.Text(), "0x05");
  Button& button = form->AddButton("GetFW", {133, 70, 75, 45}, "Info");
  EXPECT_EQ(button.Caption(), "Info");
  EXPECT_TRUE(button.Enabled()) << "buttons start enabled";
  button.SetEnabled(false);
  EXPECT_FALSE(button.Enabled());
  button.SetGlyph("KVMFORM_GETFW");  // a missing resource leaves the button plain
  button.SetCaption("Info 2");
  EXPECT_EQ(button.Caption(), "Info 2");
  Memo& memo = form->AddMemo("FileMemo", {8, 8, 200, 100}, {});
  memo.AppendLine("C:\\\xc3\xa9t\xc3\xa9\\x.txt");
  memo.Clear();
  memo.AppendLine("one");
  memo.AppendLine("two");
  EXPECT_EQ(memo.Lines(), (std::vector<std::string>{"one", "two"}));
  memo.Clear();
  EXPECT_TRUE(memo.Lines().empty());

  // A gauge's progress stays within 0..its maximum.
  Gauge& gauge = form->AddGauge("TFSCPS", {8, 120, 200, 20});
  EXPECT_EQ(gauge.MaxValue(), 100);
  EXPECT_EQ(gauge.Progress(), 0);
  struct Step {
    int32_t max_value, progress;
    int32_t shown_max, shown_progress;
  };
  for (const Step& s :
       {Step{1, 2, 1, 1}, Step{0, 5, 0, 0}, Step{10, 4, 10, 4}, Step{3, -1, 3, 0}, Step{-5, 1, 0, 0}}) {
    gauge.SetMaxValue(s.max_value);
    gauge.SetProgress(s.progress);
    EXPECT_EQ(gauge.MaxValue(), s.shown_max);
    EXPECT_EQ(gauge.Progress(), s.shown_progress);
  }
  gauge.SetMaxValue(10);
  gauge.SetProgress(8);
  gauge.SetMaxValue(4);  // a lower maximum takes the progress with it
  EXPECT_EQ(gauge.Progress(), 4);

  // List captions keep every character (UTF-8 here, UTF-16 in the system's control).
  ListView& list = form->AddReportList("FileList", {8, 150, 200, 60}, {"name", "size"});
  list.AddItem("F\\");
  list.AddItem("C:\\d\\\xce\xa9", {"3"});
  list.AddItem("b.txt", {"2 KB"});
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Caption(1), "C:\\d\\\xce\xa9");
  EXPECT_EQ(list.Caption(5), "") << "past the end";
  list.DeleteItem(0);
  list.DeleteItem(9);
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Caption(0), "C:\\d\\\xce\xa9");
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  Animation& animation = form->AddFileCopyAnimation("Anim", {8, 220, 60, 40});
  EXPECT_FALSE(animation.Active()) << "stopped until started";
  animation.SetActive(true);  // with or without the system's clip
  EXPECT_TRUE(animation.Active());
}

// A centred form is in the middle of the primary screen, and again each time it turns visible.
TEST_F(UiContract, ACentredFormIsPlacedInTheMiddleOfThePrimaryScreenEachTimeItShows) {
  auto form = MakeForm("Transfer", {0, 0, 288, 136});
  REQUIRE_FORM(form);
  const ScreenMetrics screen = pc_->input().Screen();
  auto centred = [&] {
    Bounds b = form->GetBounds();
    return Bounds{(screen.width - b.width) / 2, (screen.height - b.height) / 2, b.width, b.height};
  };
  form->SetCentred(true);
  form->Show();
  EXPECT_EQ(form->GetBounds(), centred());
  form->SetBounds({0, 0, 300, 150});
  form->Show();  // already showing: it stays where it is
  EXPECT_EQ(form->GetBounds(), (Bounds{0, 0, 300, 150}));
  form->Hide();
  form->Show();
  EXPECT_EQ(form->GetBounds(), centred());
  form->Hide();
}

TEST_F(UiContract, TheTrayIconAndItsMenuItemsKeepTheirState) {
  auto form = MakeForm("KVMForm");
  REQUIRE_FORM(form);
  auto tray = ui().CreateTrayIcon("Halvex 1.0.7.1");
  EXPECT_EQ(tray->ImageIndex(), 0) << "image 0 from creation";
  EXPECT_TRUE(tray->Visible());
  tray->SetImages("TRAYIMAGELIST");  // missing here or not drawn: no failure either way
  tray->SetImageIndex(6);
  EXPECT_EQ(tray->ImageIndex(), 6);
  MenuItem& kvm = tray->AddMenuItem("SW_KVM", "Switch KVM");
  MenuItem& exit = tray->AddMenuItem("nExit", "E&xit");
  EXPECT_EQ(kvm.Name(), "SW_KVM");
  EXPECT_EQ(kvm.Caption(), "Switch KVM");
  EXPECT_TRUE(kvm.Visible());
  EXPECT_TRUE(kvm.Enabled());
  EXPECT_EQ(kvm.ImageIndex(), -1) << "no picture at the start";
  kvm.SetImageIndex(2);
  EXPECT_EQ(kvm.ImageIndex(), 2);
  exit.SetEnabled(false);
  EXPECT_FALSE(exit.Enabled());
  kvm.SetVisible(false);
  EXPECT_FALSE(kvm.Visible());
  kvm.SetCaption("Switch KVM only");
  EXPECT_EQ(kvm.Caption(), "Switch KVM only");
  EXPECT_EQ(tray->FindMenuItem("nExit"), &exit);
  EXPECT_EQ(tray->FindMenuItem("nothing"), nullptr);
  tray->SetVisible(false);
  EXPECT_FALSE(tray->Visible());
}

// The work areas are the input facet's monitors in the same order, the primary first, each inside its
// monitor (a taskbar or docked bar taken off).
TEST_F(UiContract, MonitorsAreTheInputsMonitorsWorkAreas) {
  const std::vector<MonitorRect> whole = pc_->input().Monitors();
  const std::vector<Bounds> work = ui().Monitors();
  ASSERT_EQ(work.size(), whole.size()) << BackendName();
  for (size_t i = 0; i < work.size(); ++i) {
    EXPECT_GE(work[i].left, whole[i].left) << i;
    EXPECT_GE(work[i].top, whole[i].top) << i;
    EXPECT_LE(work[i].left + work[i].width, whole[i].right()) << i;
    EXPECT_LE(work[i].top + work[i].height, whole[i].bottom()) << i;
    EXPECT_GT(work[i].width, 0) << i;
  }
  EXPECT_EQ(whole[0].left, 0) << "the primary first";
  EXPECT_EQ(whole[0].top, 0);
}

}  // namespace
}  // namespace halvex::platform::contract
