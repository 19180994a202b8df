#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/tests/virtual_pc_fixture.h"
#include "platform/ui_dpi.h"
#include "platform/virtual/pc/virtual_clocks.h"
#include "platform/virtual/pc/virtual_pc_control.h"
#include "tests/support/wait.h"

namespace halvex::platform {
namespace {

using testing::TempFolder;
using testing::VirtualPcFixture;

// Runs the PC's message loop on its own thread for the test's lifetime.
class LoopThread {
 public:
  // The constructor spins until the loop reports that it is running, so a test body never starts
  // against a loop that is still on its way up.
  explicit LoopThread(VirtualUi& ui) : ui_(ui), thread_([this] { exit_code_ = ui_.Run(); }) {
    while (!ui_.LoopRunning()) std::this_thread::yield();
  }
  ~LoopThread() { Stop(); }
  // Can be called more than once: after the first join the thread is no longer joinable, so the
  // destructor's call only returns the stored code. The join also orders the loop thread's write
  // of exit_code_ before the read here.
  int Stop() {
    if (thread_.joinable()) {
      ui_.Quit(exit_code_requested_);
      thread_.join();
    }
    return exit_code_;
  }
  // Handed to Quit by Stop, so a test that wants another exit code must set it before Stop or the
  // destructor runs.
  int exit_code_requested_ = 0;

 private:
  VirtualUi& ui_;
  // Keeps -1 until Run returns, which tells a loop that never finished from one that ended with 0.
  int exit_code_ = -1;
  // Must stay the last member. Members are initialised in declaration order, and the new thread
  // uses ui_ and writes exit_code_ at once; declared earlier, it could have its result overwritten
  // by the -1.
  std::thread thread_;
};

using halvex::test_support::Eventually;

TEST(VirtualUi, SynchronizeRunsOnTheUiThreadAndIsRefusedAfterQuit) {
  VirtualPcFixture fixture;
  VirtualUi& ui = fixture.pc->ui();
  LoopThread loop(ui);
  std::atomic<int> value{0};
  bool on_ui_thread = false;
  std::thread worker([&] {
    EXPECT_FALSE(ui.IsUiThread());
    EXPECT_TRUE(ui.Synchronize([&] {
      on_ui_thread = ui.IsUiThread();
      value = 1;
    }));
    EXPECT_EQ(value.load(), 1) << "Synchronize returns after the step ran";
  });
  worker.join();
  EXPECT_TRUE(on_ui_thread);

  // A step that throws releases its caller, which gets the exception.
  std::thread thrower([&] {
    EXPECT_THROW(ui.Synchronize([] { throw std::runtime_error("step failed"); }), std::runtime_error);
  });
  thrower.join();

  // A worker waiting in Synchronize when the program quits is released, not left hanging.
  auto form = ui.CreateForm("F", "", {});
  std::atomic<bool> blocked{false};
  ASSERT_TRUE(ui.Synchronize([] {}));
  std::thread slow([&] {
    ui.Synchronize([&] {
      blocked = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
  });
  ASSERT_TRUE(Eventually([&] { return blocked.load(); }, 10000));
  std::thread late(
      [&] { EXPECT_FALSE(ui.Synchronize([] { ADD_FAILURE() << "ran after quit"; })) << "refused"; });
  loop.exit_code_requested_ = 3;
  EXPECT_EQ(loop.Stop(), 3);
  slow.join();
  late.join();
}

// A step's captures are destroyed before Synchronize returns: what the caller handed over does not
// outlive the call on the UI thread (its destructor could reach the caller's locals).
TEST(VirtualUi, SynchronizeReturnsAfterItsStepIsDestroyed) {
  VirtualPcFixture fixture;
  VirtualUi& ui = fixture.pc->ui();
  LoopThread loop(ui);
  std::atomic<bool> returned{false};
  std::atomic<bool> destroyed_after_return{false};
  // Declaring a destructor leaves this struct without an implicit move constructor, so moving the
  // lambda copies it and several instances may be destroyed during one call. The thread check lets
  // only those destroyed on the UI thread count.
  struct Capture {
    VirtualUi* ui;
    std::atomic<bool>* returned;
    std::atomic<bool>* late;
    ~Capture() {
      if (!ui->IsUiThread()) return;
      // A slow destructor: the caller, once released, has long set its flag.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (returned->load()) late->store(true);
    }
  };
  std::thread worker([&] {
    EXPECT_TRUE(ui.Synchronize([capture = Capture{&ui, &returned, &destroyed_after_return}] {}));
    returned = true;
  });
  worker.join();
  // Works as a barrier: once this second step has run, anything the UI thread still had to do for
  // the first one is over, and the flag can be judged.
  ASSERT_TRUE(ui.Synchronize([] {}));
  EXPECT_FALSE(destroyed_after_return.load());
}

// A program's thread creates its forms, then starts its loop a moment later (on a busy PC, much later).
// A test thread that waits for the UI meanwhile must not run the program's steps itself.
TEST(VirtualUi, TheThreadThatCreatedTheFormsIsTheUiThreadBeforeItsLoopRuns) {
  VirtualPcFixture fixture;
  VirtualUi& ui = fixture.pc->ui();
  std::atomic<bool> created{false};
  std::thread::id program_thread;
  std::thread program([&] {
    program_thread = std::this_thread::get_id();
    auto form = ui.CreateForm("Main", "", {});
    created = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ui.Run();
  });
  ASSERT_TRUE(Eventually([&] { return created.load(); }, 10000));
  EXPECT_FALSE(ui.IsUiThread());
  std::thread::id ran_on;
  EXPECT_TRUE(ui.Synchronize([&] { ran_on = std::this_thread::get_id(); }));
  EXPECT_EQ(ran_on, program_thread);
  ui.Quit(0);
  program.join();
  // No form lives any more: the thread that made the PC is the UI thread again.
  EXPECT_TRUE(ui.IsUiThread());
}

// A tick slower than its period still leaves room for the rest of the queue.
TEST(VirtualUi, ATimerSlowerThanItsPeriodLeavesRoomForTheQueue) {
  VirtualPcFixture fixture;
  VirtualUi& ui = fixture.pc->ui();
  LoopThread loop(ui);
  auto slow = ui.CreateTimer(1, [] { std::this_thread::sleep_for(std::chrono::milliseconds(3)); });
  ASSERT_TRUE(ui.Synchronize([&] { slow->SetEnabled(true); }));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ui.Synchronize([] {}));
  ASSERT_TRUE(ui.Synchronize([&] { slow.reset(); }));
}

// Windows 10 and later: Sleep and window timers last whole 15.6 ms ticks; a precise wait does not.
TEST(VirtualPcClock, SleepsAndTimersLastWholeTicksOfTheSystemTimer) {
  TempFolder folder("tick");
  auto stepping = std::make_shared<SteppingClock>();
  VirtualPcConfig config;
  config.root = folder.path();
  config.clock = stepping;
  ASSERT_TRUE(config.Set("timer_resolution_ms", "15.6"));
  EXPECT_FALSE(config.Set("timer_resolution_ms", "fast"));
  EXPECT_FALSE(config.Set("timer_resolution_ms", "-1"));
  VirtualPc pc(config);
  struct Case {
    uint32_t asked;
    bool precise;
    uint32_t lasts;
  };
  for (const Case& c : {Case{0, false, 0}, Case{1, false, 16}, Case{10, false, 16}, Case{16, false, 32},
                        Case{100, false, 110}, Case{1, true, 1}, Case{5, true, 5}}) {
    stepping->ClearWaits();
    if (c.precise)
      pc.clock().SleepPrecise(c.asked);
    else
      pc.clock().Sleep(c.asked);
    EXPECT_EQ(stepping->Waits(), std::vector<uint32_t>{c.lasts}) << c.asked << (c.precise ? " precise" : "");
  }

  // A 1 ms timer fires after a whole tick, not sooner (and never below USER_TIMER_MINIMUM).
  std::atomic<int> ticks{0};
  auto timer = pc.ui().CreateTimer(1, [&] { ++ticks; });
  timer->SetEnabled(true);
  stepping->Advance(15);
  pc.ui().ProcessMessages();
  EXPECT_EQ(ticks.load(), 0);
  stepping->Advance(1);
  pc.ui().ProcessMessages();
  EXPECT_EQ(ticks.load(), 1);

  // A tick of 0 is a Sleep that lasts what was asked.
  VirtualPcConfig exact = config;
  exact.timer_resolution_ms = 0;
  VirtualPc wine(exact);
  stepping->ClearWaits();
  wine.clock().Sleep(1);
  EXPECT_EQ(stepping->Waits(), std::vector<uint32_t>{1u});
}

// The shell's side of the tray: an icon leaves the notification area when Explorer restarts and comes
// back at its "TaskbarCreated"; an add the busy shell refuses is tried again; a balloon waits for the icon.
TEST(VirtualUi, TrayIconsSurviveTheShell) {
  VirtualPcFixture fixture;
  VirtualUi& ui = fixture.pc->ui();
  VirtualPcControl control(*fixture.pc);
  EXPECT_EQ(control.Execute("shell-busy 1"), "ok\n");
  auto tray = ui.CreateTrayIcon("Halvex 1.0.7.1");
  tray->ShowBalloon("Title", "Text");
  EXPECT_FALSE(ui.Tray()->shown) << "the busy shell refused the add";
  EXPECT_TRUE(ui.Tray()->balloons.empty());
  LoopThread loop(ui);
  ASSERT_TRUE(Eventually([&] { return ui.Tray()->shown; }, 10000)) << "tried again";
  ASSERT_EQ(ui.Tray()->balloons.size(), 1u);
  EXPECT_EQ(ui.Tray()->balloons[0].text, "Text");

  std::thread shell([&] { control.Execute("restart-shell 200"); });
  ASSERT_TRUE(Eventually([&] { return !ui.Tray()->shown; }, 10000)) << "gone with the shell";
  shell.join();
  EXPECT_EQ(control.Execute("sync"), "ok\n");
  EXPECT_TRUE(ui.Tray()->shown) << "added again at TaskbarCreated";
  EXPECT_EQ(control.Execute("balloons"), "balloon title=Title text=Text\nok\n");
  ASSERT_TRUE(ui.Synchronize([&] { tray.reset(); }));
}

TEST(VirtualUi, MessageBoxesAreRecordedAndAnsweredAtOnce) {
  VirtualPcFixture fixture;
  VirtualUi& ui = fixture.pc->ui();
  EXPECT_EQ(ui.ShowMessageBox("Error!!! Can't Remote Control.", "Halvex", message_box::kOk), 1);
  EXPECT_EQ(ui.ShowMessageBox("Go on?", "Halvex", message_box::kYesNo), message_box::kAnswerYes);
  ui.QueueMessageBoxAnswer(message_box::kAnswerNo);
  std::thread worker(
      [&] { EXPECT_EQ(ui.ShowMessageBox("Again?", "Q", message_box::kYesNo), message_box::kAnswerNo); });
  worker.join();
  auto boxes = ui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Error!!! Can't Remote Control.");
  EXPECT_EQ(boxes[0].caption, "Halvex");
  EXPECT_EQ(boxes[2].answer, message_box::kAnswerNo);
  EXPECT_EQ(boxes[0].owner, "") << "no window shows: the box is above every window";
  ui.ClearMessageBoxes();
  EXPECT_TRUE(ui.MessageBoxes().empty());

  // Owned by a window that shows, so it comes to the front with it.
  auto hidden = ui.CreateForm("KVMForm", "About Halvex", {0, 0, 100, 100});
  auto viewer = ui.CreateForm("SCRForm", "KVM PIP", {0, 0, 100, 100});
  viewer->Show();
  ui.ShowMessageBox("owned", "Halvex", message_box::kOk);
  EXPECT_EQ(ui.MessageBoxes().back().owner, "SCRForm");
}

TEST(VirtualUi, UserActionsReachTheirHandlersOnlyWhenTheTargetCanTakeThem) {
  VirtualPcFixture fixture;
  VirtualUi& ui = fixture.pc->ui();
  auto tray = ui.CreateTrayIcon("Halvex 1.0.7.1");
  std::vector<std::string> events;
  MenuItem& kvm = tray->AddMenuItem("SW_KVM", "Switch KVM");
  MenuItem& exit = tray->AddMenuItem("nExit", "E&xit");
  kvm.SetOnClick([&] { events.push_back("kvm"); });
  exit.SetOnClick([&] { events.push_back("exit"); });
  tray->SetOnClick([&] { events.push_back("click"); });
  tray->SetOnDoubleClick([&] { events.push_back("double"); });

  kvm.SetEnabled(false);
  EXPECT_TRUE(ui.ClickMenuItem("SW_KVM"));
  EXPECT_TRUE(ui.ClickMenuItem("nExit"));
  EXPECT_FALSE(ui.ClickMenuItem("nothing"));
  EXPECT_TRUE(ui.DoubleClickTray());
  ui.ProcessMessages();
  // As Windows reports a double click: button-up, double click, button-up.
  EXPECT_EQ(events, (std::vector<std::string>{"exit", "click", "double", "click"}));

  // The item's state when the click is handled decides.
  events.clear();
  EXPECT_TRUE(ui.ClickMenuItem("SW_KVM"));
  kvm.SetEnabled(true);
  kvm.SetVisible(false);
  ui.ProcessMessages();
  EXPECT_TRUE(events.empty());

  tray->SetImageIndex(4);
  auto snapshot = ui.Tray();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->image_index, 4);
  EXPECT_EQ(snapshot->hint, "Halvex 1.0.7.1");
  ASSERT_EQ(snapshot->menu.size(), 2u);
  EXPECT_EQ(snapshot->menu[0].name, "SW_KVM");
  EXPECT_FALSE(snapshot->menu[0].visible);
  EXPECT_TRUE(snapshot->menu[0].enabled);
  tray.reset();
  EXPECT_FALSE(ui.Tray());
  EXPECT_FALSE(ui.ClickTray());
}

TEST(VirtualUi, ShowModalReturnsWhenTheUserClosesTheForm) {
  VirtualPcFixture fixture;
  VirtualUi& ui = fixture.pc->ui();
  auto main_form = ui.CreateForm("KVMForm", "About Halvex", {});
  auto viewer = ui.CreateForm("SCRForm", "PIP", {10, 20, 960, 540});
  Label& label = viewer->AddLabel("L1", {18, 70, 40, 13}, "FW Core");
  viewer->AddButton("GetFW", {133, 70, 75, 45}, "Info").SetOnClick([&] { label.SetText("0x12"); });
  std::atomic<int> main_messages{0};
  main_form->SetMessageHandler([&](const WindowMessage&, intptr_t*) {
    ++main_messages;
    return true;
  });
  std::thread user([&] {
    ASSERT_TRUE(Eventually([&] { return viewer->Visible(); }, 10000));
    EXPECT_TRUE(ui.PostWindowMessage(main_form->Handle(), 1029, 5, 1));  // other windows keep working
    EXPECT_TRUE(ui.ClickButton("SCRForm", "GetFW"));
    EXPECT_FALSE(ui.ClickButton("SCRForm", "Nothing"));
    ASSERT_TRUE(ui.WaitIdle(5000));
    EXPECT_TRUE(ui.CloseForm("SCRForm"));
  });
  viewer->ShowModal();
  user.join();
  EXPECT_FALSE(viewer->Visible());
  EXPECT_EQ(main_messages.load(), 1);
  auto snapshot = ui.FindForm("SCRForm");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->bounds, (Bounds{10, 20, 960, 540}));
  ASSERT_EQ(snapshot->controls.size(), 2u);
  EXPECT_EQ(snapshot->controls[0].text, "0x12");
  EXPECT_EQ(snapshot->controls[1].kind, "button");
}

TEST(VirtualUi, BroadcastsCollectEveryFormsAnswer) {
  VirtualPcFixture fixture;
  VirtualUi& ui = fixture.pc->ui();
  auto main_form = ui.CreateForm("KVMForm", "", {});
  auto other = ui.CreateForm("FileForm", "", {});
  std::vector<uintptr_t> power_events;
  // Returning true makes *result the form's answer. FileForm has no handler, so it gives the
  // default answer of 1 to the end-session query.
  main_form->SetMessageHandler([&](const WindowMessage& m, intptr_t* result) {
    if (m.message == window_message::kPowerBroadcast) power_events.push_back(m.wparam);
    if (m.message != window_message::kQueryEndSession) return false;
    *result = 0;  // this form refuses
    return true;
  });
  LoopThread loop(ui);
  auto answers = ui.Broadcast(window_message::kQueryEndSession, 0, 0, 5000);
  ASSERT_TRUE(answers);
  EXPECT_EQ(*answers, (std::vector<std::pair<std::string, intptr_t>>{{"KVMForm", 0}, {"FileForm", 1}}));
  ASSERT_TRUE(ui.Broadcast(window_message::kPowerBroadcast, power_event::kSuspend, 0, 5000));
  // power_events is filled on the loop thread, so the loop is stopped and joined before the vector
  // is read.
  loop.Stop();
  EXPECT_EQ(power_events, std::vector<uintptr_t>{power_event::kSuspend});
}

TEST(VirtualUi, FormStyleGivesTheOuterSizeCentredAtCreationAndEachShowing) {
  VirtualPcFixture fixture;
  VirtualUi& ui = fixture.pc->ui();
  auto form = ui.CreateForm("KVMForm", "About Halvex", {0, 0, 10, 10});
  form->SetStyle({494, 308, FormBorder::kSingle, true, "Tahoma", 11, true});
  EXPECT_EQ(ui.FindForm("KVMForm")->bounds, (Bounds{710, 370, 500, 340}));
  form->SetBounds({710, 370, 220, 160});
  form->Show();  // centred again with its size now
  EXPECT_EQ(ui.FindForm("KVMForm")->bounds, (Bounds{850, 460, 220, 160}));
  form->SetBounds({0, 0, 500, 340});
  form->Show();  // already showing: it stays where it is
  EXPECT_EQ(ui.FindForm("KVMForm")->bounds, (Bounds{0, 0, 500, 340}));
  form->Hide();
  form->Show();  // each later showing is centred again
  EXPECT_EQ(ui.FindForm("KVMForm")->bounds, (Bounds{710, 370, 500, 340}));

  auto sizeable = ui.CreateForm("SCRForm", "KVM PIP", {5, 6, 0, 0});
  sizeable->SetStyle({100, 50, FormBorder::kSizeable, false, "", 0, false});
  EXPECT_EQ(ui.FindForm("SCRForm")->bounds, (Bounds{5, 6, 108, 84}));

  // Later forms are owned by the first; a form shown without activation leaves the focus where it is.
  EXPECT_EQ(ui.FindForm("KVMForm")->owner, "");
  EXPECT_EQ(ui.FindForm("SCRForm")->owner, "KVMForm");
  sizeable->Show();
  auto parked = ui.CreateForm("MouseHide", "KM Working...", {0, 0, 10, 10});
  FormStyle quiet;
  quiet.no_activate = true;
  parked->SetStyle(quiet);
  parked->Show();
  EXPECT_TRUE(ui.FindForm("SCRForm")->active);
  EXPECT_FALSE(ui.FindForm("MouseHide")->active);
}

TEST(VirtualUi, LabelsGrowWithTheirTextAndPicturesAreKeptByName) {
  VirtualPcFixture fixture;
  VirtualUi& ui = fixture.pc->ui();
  auto form = ui.CreateForm("KVMForm", "About Halvex", {0, 0, 10, 10});
  Label& label = form->AddLabel("L1", {18, 70, 20, 13}, "FW");
  form->AddImage("Image1", {8, 8, 200, 45}, "KVMFORM_IMAGE1", true);
  form->AddButton("GetFW", {133, 70, 75, 45}, "Info").SetGlyph("KVMFORM_GETFW");
  auto control = [&](const std::string& name) {
    // The snapshot is copied into a local because the loop walks its controls; ranging directly
    // over the temporary's member would leave a dangling reference. The form must exist, since the
    // result is dereferenced unchecked.
    FormSnapshot snapshot = *ui.FindForm("KVMForm");
    for (const auto& c : snapshot.controls) {
      if (c.name == name) return c;
    }
    return ControlSnapshot{};
  };
  EXPECT_EQ(control("L1").bounds.width, 20);  // the place it was given
  label.SetText("FW Core");
  // Setting the text resizes the label to its seven characters, replacing the width of 20 given at
  // creation.
  EXPECT_EQ(control("L1").bounds.width, 7 * virtual_frame::kLabelCharWidth);
  EXPECT_EQ(control("Image1").picture, "KVMFORM_IMAGE1");
  EXPECT_EQ(control("GetFW").picture, "KVMFORM_GETFW");

  auto tray = ui.CreateTrayIcon("Halvex 1.0.7.1");
  tray->SetImages("TRAYIMAGELIST");
  tray->AddMenuItem("nKMS", "KM Switch").SetImageIndex(4);
  tray->AddMenuItem("nExit", "E&xit");
  EXPECT_EQ(ui.Tray()->image_list, "TRAYIMAGELIST");
  EXPECT_EQ(ui.Tray()->menu[0].image_index, 4);
  EXPECT_EQ(ui.Tray()->menu[1].image_index, -1);
}

// The work areas of every configured monitor, as Windows lists them: a saved window place on the
// second monitor is kept, one off every monitor goes onto the nearest.
TEST(VirtualUi, MonitorsAreTheConfiguredMonitorsWorkAreas) {
  TempFolder folder("monitors");
  VirtualPcConfig config;
  config.root = folder.path();
  ASSERT_TRUE(config.Set("monitors", "0,0,1920,1080;1920,-200,1280,1024"));
  VirtualPc pc(config);
  const std::vector<Bounds> monitors = pc.ui().Monitors();
  EXPECT_EQ(monitors, (std::vector<Bounds>{{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}}));
  struct Case {
    Bounds place;
    Bounds kept;
    const char* what;
  };
  for (const Case& c : {Case{{2100, -150, 700, 500}, {2100, -150, 700, 500}, "on the second monitor"},
                        Case{{3500, 900, 700, 500}, {2500, 324, 700, 500}, "right of both: the second"},
                        Case{{-900, 300, 700, 500}, {0, 300, 700, 500}, "left of both: the primary"}}) {
    EXPECT_EQ(KeptOnMonitor(c.place, monitors), c.kept) << c.what;
  }
  auto centred = pc.ui().CreateForm("Transfer", "Transfer", {0, 0, 288, 136});
  centred->SetCentred(true);
  centred->Show();
  EXPECT_EQ(centred->GetBounds(), (Bounds{816, 472, 288, 136})) << "centred on the primary";
  VirtualPcFixture single;
  EXPECT_EQ(single.pc->ui().Monitors(), (std::vector<Bounds>{{0, 0, 1920, 1080}}));
}

// A form at 150 %: what lies inside it is scaled from 96-DPI units, its screen place is not; a later
// DPI change (a move to another monitor, another scale chosen) lays it out again.
TEST(VirtualUi, FormsAreScaledByThePcsDpiAndLaidOutAgainWhenItChanges) {
  testing::TempFolder folder("dpi");
  VirtualPcConfig config;
  config.root = folder.path();
  ASSERT_TRUE(config.Set("dpi", "144"));
  EXPECT_FALSE(config.Set("dpi", "95")) << "below 100 %";
  VirtualPc pc(config);
  VirtualUi& ui = pc.ui();
  auto form = ui.CreateForm("KVMForm", "About Halvex", {0, 0, 10, 10});
  EXPECT_EQ(form->Dpi(), 144);
  form->AddLabel("L1", {18, 70, 50, 13}, "FW Core");
  form->AddImage("Image1", {8, 8, 200, 45}, "KVMFORM_IMAGE1", true);
  form->AddButton("GetFW", {133, 70, 75, 45}, "Info");
  std::vector<int32_t> drawn_at;
  form->AddPicture("Art", {0, 0, 20, 30}, [&drawn_at](int32_t dpi) {
    drawn_at.push_back(dpi);
    return Picture{ScaleForDpi(20, dpi), ScaleForDpi(30, dpi), {}};
  });
  form->SetStyle({494, 308, FormBorder::kSingle, false, "Tahoma", 11, true});
  int resizes = 0;
  form->SetOnResize([&resizes] { ++resizes; });
  auto control = [&](const std::string& name) {
    FormSnapshot snapshot = *ui.FindForm("KVMForm");
    for (const auto& c : snapshot.controls) {
      if (c.name == name) return c;
    }
    return ControlSnapshot{};
  };
  EXPECT_EQ(ui.FindForm("KVMForm")->bounds, (Bounds{0, 0, 741 + 2 * 5, 462 + 2 * 5 + 39}));
  EXPECT_EQ(control("L1").bounds, (Bounds{27, 105, 75, 20}));
  EXPECT_EQ(control("Image1").bounds, (Bounds{12, 12, 300, 68}));
  EXPECT_EQ(control("GetFW").bounds, (Bounds{200, 105, 113, 68}));
  EXPECT_EQ(control("Art").text, "30x45");
  form->SetClientSize(220, 160);
  EXPECT_EQ(form->GetBounds(), (Bounds{0, 0, 330, 240}));
  form->SetClientPixels(1000, 500);  // a size taken from the screen stays as it is
  EXPECT_EQ(form->GetBounds(), (Bounds{0, 0, 1000, 500}));
  resizes = 0;

  LoopThread loop(ui);
  ASSERT_TRUE(ui.ChangeDpi(192));
  ASSERT_TRUE(ui.WaitIdle(5000));
  loop.Stop();
  EXPECT_EQ(form->Dpi(), 192);
  EXPECT_EQ(form->GetBounds(), (Bounds{0, 0, 1333, 666})) << "the suggested bounds: the size scaled";
  EXPECT_EQ(control("L1").bounds, (Bounds{36, 140, 100, 26}));
  EXPECT_EQ(control("Art").text, "40x60");
  EXPECT_EQ(drawn_at, (std::vector<int32_t>{144, 192}));
  EXPECT_EQ(resizes, 1);
  EXPECT_EQ(ui.FindForm("KVMForm")->dpi, 192);
  EXPECT_EQ(ui.CreateForm("Later", "Later", {0, 0, 10, 10})->Dpi(), 192) << "new forms at the new DPI";
}

}  // namespace
}  // namespace halvex::platform
