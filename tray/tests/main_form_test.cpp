// The main form on a virtual PC with a scripted library: settings, the single-instance guard, the
// arrival of a cable, the vendor commands, the library's status messages and the close steps.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/virtual/pc/virtual_pc_control.h"
#include "tray/feature_port.h"
#include "tray/tests/main_form_fixture.h"

namespace halvex::tray {
namespace {

using platform::RegistryRoot;
using testing::Bytes;
using testing::Command;
using testing::Eventually;
using testing::HalvexOnPc;
using testing::kArrival;
using testing::kRemoval;
using testing::kStatus;
using testing::MainForm;
using testing::Query;

TEST_F(MainForm, FirstStartWritesDefaultsAndCloseSavesTheFields) {
  Start();
  EXPECT_EQ(Setting("PIPX"), 480);
  EXPECT_EQ(Setting("PIPY"), 270);
  EXPECT_EQ(Setting("PIPW"), 960);
  EXPECT_EQ(Setting("PIPH"), 540);
  EXPECT_EQ(Setting("Mode"), 0);
  std::string copyright;
  pc->registry()
      .OpenKey(RegistryRoot::kCurrentUser, "SOFTWARE\\Halvex\\", false)
      ->ReadString("CopyRight", &copyright);
  EXPECT_EQ(copyright, "Morvane");
  auto dd = pc->registry().OpenKey(RegistryRoot::kCurrentUser, "SOFTWARE\\Microsoft\\DirectDraw", false);
  int32_t emulation = 0, print = 0;
  ASSERT_TRUE(dd);
  dd->ReadInteger("EmulationOnly", &emulation);
  dd->ReadInteger("EnablePrintScreen", &print);
  EXPECT_EQ(emulation, 1);
  EXPECT_EQ(print, 1);
  EXPECT_EQ(library.Log().front(), "Register 1030 1031 1029");
  EXPECT_EQ(program->TrayIndex(), 0);

  program->OnUi([&] { program->form()->program().Mode.store(2); });
  Stop();
  EXPECT_EQ(Setting("Mode"), 2);
  // Closing without a cable ever opened calls no library close.
  for (const std::string& call : library.Log()) EXPECT_EQ(call.find("Close8317"), std::string::npos);

  // A new start is a new program on the same PC folder (a new process on Windows).
  pc.reset();
  Start();  // the key exists now: its values are read
  EXPECT_EQ(program->form()->program().Mode.load(), 2);
}

TEST_F(MainForm, IniValuesOtherThanExactlyOneHideMenuItems) {
  MakePc();
  WriteIni("[Menu]\nKVM PIP=0\nKM Switch=yes\nSwitch Audio=1\nPIPSwitchOff= 1x\n");
  Start();
  EXPECT_FALSE(program->Item("nPIP").visible);
  EXPECT_FALSE(program->Item("nKMS").visible);
  EXPECT_TRUE(program->Item("SW_A").visible);
  EXPECT_TRUE(program->Item("SW_KVM").visible);  // absent key
  EXPECT_FALSE(program->Item("SW_KVMA").visible);
  EXPECT_TRUE(program->Item("nExit").enabled);
  EXPECT_FALSE(program->Item("SW_KVM").enabled);
  EXPECT_TRUE(program->form()->TrayIconSwitch);
  EXPECT_FALSE(program->form()->PipSwitchOff);
}

// Windows hides a new program's icon: the first start of a version says where it is, once.
TEST_F(MainForm, TheFirstStartOfAVersionSaysWhereTheIconIs) {
  auto balloons = [&] { return pc->ui().Tray()->balloons.size(); };
  Start();
  ASSERT_EQ(balloons(), 1u);
  EXPECT_EQ(pc->ui().Tray()->balloons[0].title, "Halvex is running");
  // A new start is a new program on the same PC folder.
  Stop();
  pc.reset();
  Start();
  EXPECT_EQ(balloons(), 0u) << "shown before for this version";
  Stop();
  pc.reset();
  MakePc();
  pc->registry()
      .OpenKey(RegistryRoot::kCurrentUser, "SOFTWARE\\Halvex\\", false)
      ->WriteString("IconHintShown", "Halvex 1.0.6.0");
  Start();
  EXPECT_EQ(balloons(), 1u) << "a new version installed";
}

// Also when another user starts it (fast user switching): one program drives the cable.
TEST_F(MainForm, SecondInstanceOnThePcSaysSoAndEndsInAnySession) {
  Start();
  for (uint32_t session : {1u, 2u}) {
    platform::VirtualPcConfig config = pc->config();
    config.session = session;
    platform::VirtualPc other_session(config);
    testing::FakeLinkLibrary other_library;
    HalvexOnPc second(other_session, other_library);
    EXPECT_EQ(second.form(), nullptr) << session;
    EXPECT_TRUE(second.Ended());
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_TRUE(other_library.Log().empty());
    auto boxes = other_session.ui().MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << session;
    EXPECT_EQ(boxes[0].text, "Halvex is already running on this PC, perhaps in another user's session.");
  }
}

TEST_F(MainForm, ArrivalOpensTheSecondDriveLetterOnlyForTwoLetters) {
  Start();
  for (const char* drives : {"E", "DEF"}) {
    EXPECT_TRUE(Arrive(drives).empty()) << drives;
    EXPECT_FALSE(program->Item("SW_KVM").enabled);
    EXPECT_FALSE(program->Item("nKMS").enabled);
    EXPECT_EQ(program->TrayIndex(), 1);
  }
  // "DE": E takes the vendor commands: the query, then the PIP switch for a visible "KVM PIP".
  EXPECT_EQ(Arrive("DE"), (std::vector<Bytes>{Query(), Command(16)}));
  EXPECT_TRUE(program->Item("SW_KVM").enabled);
  EXPECT_TRUE(program->Item("SW_A").enabled);
  EXPECT_TRUE(program->Item("nKMS").enabled);
  EXPECT_FALSE(program->Item("nPIP").enabled);
  auto about = pc->ui().FindForm("KVMForm");
  std::vector<std::string> labels;
  for (const auto& control : about->controls) {
    if (control.kind == "label") labels.push_back(control.text);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"12", "ab", "0x01", "0x02", "0x03", "0x05"}));
  EXPECT_EQ(program->form()->drive().PeerSide.load(), 1);
  auto log = library.Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "Open8317 1"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "SetApTimeOut 10000"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "FreeTxRxQueue 1"), log.end());
  EXPECT_EQ(program->form()->link().DeviceId.load(), 1);
}

TEST_F(MainForm, SwitchCommandsCarryTheirArgument) {
  Start();
  Arrive("DE");
  cable->Clear();
  testing::TKVMFormProbe& form = *program->form();
  program->OnUi([&] {
    form.SW_KVMClick();
    form.SW_AClick();
    form.SW_KVMAClick();
    form.SendPipSwitch(false);
    form.SendWakeUp();
    form.GetFWClick();
  });
  EXPECT_EQ(cable->Commands(),
            (std::vector<Bytes>{Command(4), Command(1), Command(2), Command(32), Command(64), Query()}));
  cable->Clear();
  program->OnUi([&] {
    form.PipSwitchOff = false;
    form.SendPipSwitch(true);
  });
  EXPECT_TRUE(cable->Commands().empty());
}

TEST_F(MainForm, FailedVendorCommandsRestartOnceOrReport) {
  Start();
  Arrive("DE");
  cable->SetFail(true);
  RunFailedVendorCommands();
}

// The call succeeds, the device refuses the command: a failed command as much as a failed call.
TEST_F(MainForm, VendorCommandsRefusedByTheDeviceCountAsFailed) {
  Start();
  Arrive("DE");
  cable->SetCheckCondition(true);
  RunFailedVendorCommands();
}

// A worker's message box is the UI thread's, so it cannot hold the program's end; once the program
// is ending the worker goes on without one.
TEST_F(MainForm, AWorkersMessageBoxIsShownByTheUiThreadAndNotAfterTheEnd) {
  Start();
  std::thread([&] { FeaturePort::ShowMessageOnUi(pc->ui(), "from a worker"); }).join();
  ASSERT_EQ(pc->ui().MessageBoxes().size(), 1u);
  EXPECT_TRUE(pc->ui().MessageBoxes()[0].on_ui_thread);
  Stop();
  std::thread([&] { FeaturePort::ShowMessageOnUi(pc->ui(), "too late"); }).join();
  EXPECT_EQ(pc->ui().MessageBoxes().size(), 1u);
}

TEST_F(MainForm, DriveThatCannotOpenReportsOnceAndDoesNotRestart) {
  Start();
  Arrive("DQ");  // no drive Q on this PC
  // A restart would meet the same drive again, and again: reported once, the program stays.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Error!!! Can't Remote Control."}));
  EXPECT_EQ(pc->instance().RestartRequests(), 0);
  EXPECT_FALSE(program->Item("SW_KVM").enabled);
  EXPECT_EQ(program->TrayIndex(), 1);
  EXPECT_FALSE(program->Ended());
}

// A standard user may not open the drive: the link runs over the library's file channel, and the
// user learns once, in plain words, why keyboard, mouse and switch commands are not there.
TEST_F(MainForm, WithoutAdministratorRightsTheUserIsToldOnceAndTheDriveItemsStayOff) {
  platform::VirtualPcConfig config;
  config.root = folder.path();
  config.cable = cable;
  config.raw_drive_access = false;
  pc = std::make_unique<platform::VirtualPc>(config);
  Start();
  EXPECT_TRUE(Arrive("DE").empty());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("administrator"), std::string::npos);
  Arrive("DE");
  EXPECT_EQ(Boxes().size(), 1u) << "told once";
  EXPECT_EQ(pc->instance().RestartRequests(), 0);
  EXPECT_EQ(program->TrayIndex(), 1);
  LinkUp();
  for (const char* item : {"SW_KVM", "SW_A", "nKMS"}) EXPECT_FALSE(program->Item(item).enabled) << item;
  EXPECT_TRUE(program->Item("nPIP").enabled);
  EXPECT_FALSE(program->Ended());
}

// The icon says what is true: a cable that failed its check before the arrival was read is not ready,
// and a removal that took the cable's device from the list is the cable lost.
TEST_F(MainForm, TheIconFollowsTheListOnArrivalAndRemoval) {
  Start();
  library.SetDeviceInfo("");
  program->Post(kArrival, 21);
  program->Idle();
  EXPECT_EQ(program->TrayIndex(), 0);
  Arrive("DE");
  EXPECT_EQ(program->TrayIndex(), 1);
  // Another drive went; the cable is still listed.
  program->Post(kRemoval, 20);
  program->Idle();
  EXPECT_EQ(program->TrayIndex(), 1);
  library.SetDeviceInfo("<klydevice0><klydevid>2</klydevid><klydrive>G</klydrive></klydevice0>");
  program->Post(kRemoval, 20);
  EXPECT_TRUE(Eventually([&] { return program->TrayIndex() == 0; }));
  EXPECT_FALSE(program->Item("nKMS").enabled);
}

TEST_F(MainForm, StatusOneStartsSyncAndTheHelloBlockLinks) {
  Start();
  Arrive("DE");
  LinkUp();
  EXPECT_TRUE(program->Item("nPIP").enabled);
  EXPECT_TRUE(program->Item("nKMS").enabled);
  // Linked with SyncNeeded still set: one SyncUp block goes out.
  ASSERT_TRUE(Eventually([&] {
    for (const Bytes& b : library.Sent()) {
      if (IsSyncBlock(b) && b[0] == kSyncUp) return true;
    }
    return false;
  }));
  EXPECT_TRUE(Eventually([&] { return !program->form()->link().SyncNeeded.load(); }));
}

TEST_F(MainForm, StatusTwoAndThreeTearTheLinkDown) {
  Start();
  Arrive("DE");
  LinkUp();
  cable->Clear();
  program->Post(kStatus, 2);
  EXPECT_FALSE(program->form()->link().LinkUp.load());
  EXPECT_FALSE(program->Item("nPIP").enabled);
  EXPECT_EQ(program->TrayIndex(), 1);
  EXPECT_EQ(cable->Commands(), (std::vector<Bytes>{Command(16)}));

  // Status 3 while down: no cable icon, "KM Switch" off, the rest stays and the channel stays open.
  program->Post(kStatus, 3);
  EXPECT_EQ(program->TrayIndex(), 0);
  EXPECT_FALSE(program->Item("nKMS").enabled);
  EXPECT_TRUE(program->Item("SW_KVM").enabled);
  auto log = library.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Close8317 1"), 0);

  LinkUp();
  program->Post(kStatus, 3);
  EXPECT_FALSE(program->form()->link().LinkUp.load());
  EXPECT_FALSE(program->Item("SW_KVM").enabled);
  EXPECT_FALSE(program->Item("SW_A").enabled);
  log = library.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Close8317 1"), 1);
}

// A channel closed with its lost cable is not closed again: neither by a cable that arrives with
// another id nor by the program's close.
TEST_F(MainForm, AChannelClosedWithItsLostCableIsClosedOnce) {
  Start();
  Arrive("DE");
  LinkUp();
  program->Post(kStatus, 3);
  library.SetDeviceInfo("<klydevice2><klydevid>2</klydevid><klydrive>DE</klydrive></klydevice2>");
  program->Post(kArrival, 21);
  Stop();
  auto log = library.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Close8317 1"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Close8317 2"), 1);
}

// The cable lost while the link was down and plugged in again: the library lists it with a new id,
// and the old channel, left open at status 3, is closed before the new one opens.
TEST_F(MainForm, ArrivalWithANewIdClosesTheChannelOfTheOldOne) {
  Start();
  Arrive("DE");
  program->Post(kStatus, 3);
  library.SetDeviceInfo("<klydevice2><klydevid>2</klydevid><klydrive>DE</klydrive></klydevice2>");
  program->Post(kArrival, 21);
  auto log = library.Log();
  auto close = std::find(log.begin(), log.end(), "Close8317 1");
  ASSERT_NE(close, log.end());
  EXPECT_NE(std::find(close, log.end(), "Open8317 2"), log.end());
  EXPECT_EQ(program->TrayIndex(), 1);

  program->Post(kArrival, 21);  // the same cable again: its channel stays
  log = library.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Close8317 2"), 0);
}

TEST_F(MainForm, Usb11StatusShowsItsMessage) {
  Start();
  program->Post(kStatus, 7);
  program->Post(kStatus, 9);
  program->Post(kStatus, 8);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"USB 1.1 !? Please unplug and plug.",
                                               "USB 1.1 !? Please unplug and plug."}));
}

TEST_F(MainForm, CloseWhileLinkedSaysGoodbyeAndClosesTheChannel) {
  Start();
  Arrive("DE");
  LinkUp();
  library.TakeSent();
  Stop();
  bool goodbye = false;
  for (const Bytes& b : library.Sent()) {
    if (Bytes(b.begin(), b.begin() + 7) == Bytes{0xFF, 0x0F, 0x00, 0x01, 0x00, 0x01, 0x00} && b[16] == 0xFE)
      goodbye = true;
  }
  EXPECT_TRUE(goodbye);
  auto log = library.Log();
  EXPECT_EQ(log.back(), "Close8317 1");
}

// Windows XP and before asked first (power event 0); the notice went then.
TEST_F(MainForm, TheSuspendQueryOfOldSystemsTellsThePeer) {
  Start();
  Arrive("DE");
  LinkUp();
  library.TakeSent();
  program->Post(platform::window_message::kPowerBroadcast, 0);
  auto has = [&](Bytes head, int timeout_ms) {
    return Eventually(
        [&] {
          for (const Bytes& b : library.Sent()) {
            if (Bytes(b.begin(), b.begin() + head.size()) == head) return true;
          }
          return false;
        },
        timeout_ms);
  };
  EXPECT_TRUE(has({0xFF, 0x0F, 0x00, 0x01, 0x00, 0x01, 0x01}, 5000));
}

// Since Vista the suspend is the only notice; a Modern Standby PC sends it only to a window that
// registered for it. The wake drops the stale link, opens the cable again and asks the peer to link.
TEST_F(MainForm, TheSuspendTellsThePeerAndTheWakeLinksAfresh) {
  for (bool modern_standby : {false, true}) {
    SCOPED_TRACE(modern_standby ? "Modern Standby" : "classic sleep");
    program.reset();
    pc.reset();
    platform::VirtualPcConfig config;
    config.root = folder.path();
    config.cable = cable;
    config.modern_standby = modern_standby;
    pc = std::make_unique<platform::VirtualPc>(config);
    Start();
    Arrive("DE");
    LinkUp();
    program->OnUi([&] { program->form()->ApplyPeerState({0, 0, 0, 2}); });  // viewing PIP
    library.TakeSent();
    platform::VirtualPcControl control(*pc);
    EXPECT_NE(control.Execute("suspend").find("answer event=4 form=KVMForm"), std::string::npos);
    EXPECT_TRUE(Sends({0xFF, 0x0F, 0x00, 0x01, 0x00, 0x01, 0x01}, 5000));
    EXPECT_FALSE(Sends({0xFB}, 0)) << "not sharing from this screen";

    cable->Clear();
    library.TakeSent();
    EXPECT_NE(control.Execute("resume").find("ok"), std::string::npos);
    EXPECT_FALSE(program->form()->link().LinkUp.load());
    EXPECT_EQ(cable->Commands().front(), Query()) << "the cable is asked again";
    EXPECT_TRUE(Sends(Bytes(16, kSyncHello))) << "the peer is asked to link";
    EXPECT_EQ(program->TrayIndex(), 1);
  }
  // Unplugged while the PC slept.
  platform::VirtualPcControl control(*pc);
  library.SetDeviceInfo("");
  control.Execute("suspend");
  control.Execute("resume");
  EXPECT_EQ(program->TrayIndex(), 0);
  EXPECT_FALSE(program->Item("SW_KVM").enabled);
}

TEST_F(MainForm, PowerEventFourTellsThePeerWhileSharingFromThisScreen) {
  Start();
  Arrive("DE");
  LinkUp();
  program->OnUi([&] { program->form()->ApplyPeerState({0, 0, 0, 4}); });  // icon 4, TMouseHide hidden
  library.TakeSent();
  program->Post(platform::window_message::kPowerBroadcast, platform::power_event::kSuspend);
  EXPECT_TRUE(Sends({0xFB, 0x0F, 0x00, 0x01, 0x00, 0x01, 0x01}));
  EXPECT_EQ(program->TrayIndex(), 1);
}

// The query only asks: a shutdown that another program or the user cancels leaves the program running.
// The close steps run when the session truly ends.
TEST_F(MainForm, TheProgramClosesWhenTheSessionEndsNotWhenAsked) {
  Start();
  Arrive("DE");
  LinkUp();
  library.TakeSent();
  platform::VirtualPcControl control(*pc);
  // Every form answers the query; the main form allows the end.
  auto SessionEnd = [&](const std::string& command) {
    std::string answer = control.Execute(command);
    EXPECT_NE(answer.find("answer form=KVMForm result=1\n"), std::string::npos) << answer;
    return answer.substr(answer.rfind("end-session"));
  };
  EXPECT_EQ(SessionEnd("session-end cancel"), "end-session ending=0\nok\n");
  EXPECT_EQ(control.Execute("sync"), "ok\n");
  EXPECT_FALSE(program->Ended());
  EXPECT_TRUE(library.TakeSent().empty()) << "no goodbye";
  EXPECT_EQ(SessionEnd("session-end"), "end-session ending=1\nok\n");
  EXPECT_TRUE(Eventually([&] { return program->Joined(); }));
  // The close steps ran: the goodbye went out and the channel closed.
  EXPECT_TRUE(Sends({0xFF, 0x0F, 0x00, 0x01, 0x00, 0x01, 0x00}, 0));
  EXPECT_EQ(library.Log().back(), "Close8317 1");
}

// Link-up restores what `Mode` holds, while the tray shows "cable ready".
TEST_F(MainForm, LinkUpRestoresThePipMode) {
  Start();
  Arrive("DE");
  program->OnUi([&] { program->form()->program().Mode.store(1); });
  LinkUp();
  EXPECT_EQ(program->TrayIndex(), 2);
  EXPECT_EQ(program->form()->ScrCommand(), 15);
  EXPECT_FALSE(program->form()->km().state().KmArmed());
}

TEST_F(MainForm, LinkUpRestoresKmSwitch) {
  Start();
  Arrive("DE");
  program->OnUi([&] { program->form()->program().Mode.store(2); });
  LinkUp();
  EXPECT_EQ(program->TrayIndex(), 4);
  EXPECT_TRUE(program->form()->km().state().KmArmed());
  EXPECT_TRUE(Sends({0xFF, 0x0F, 0x00, 0x02, 0x00, 0x00, 0x04}));
}

TEST_F(MainForm, LinkUpWhileRemoteControllingHidesTheWindowAndTellsThePeer) {
  Start();
  Arrive("DE");
  program->OnUi([&] { program->form()->nKMSClick(); });  // no peer yet: remote control
  EXPECT_TRUE(pc->ui().FindForm("RemoteForm")->visible);
  LinkUp();
  EXPECT_FALSE(pc->ui().FindForm("RemoteForm")->visible);
  EXPECT_TRUE(Sends({0xFF, 0x0F, 0x00, 0x03, 0x00, 0x00, 0x04}));
}

// The two windows of keyboard and mouse sharing carry their look, as the virtual PC's control lists it.
using KmWindows = MainForm;
TEST_F(KmWindows, MouseHideAndRemoteFormCarryTheirLook) {
  Start();
  platform::VirtualPcControl control(*pc);
  struct Case {
    const char* form;
    const char* form_line_part;
    const char* look;
  };
  const Case cases[] = {
      {"MouseHide", "caption=\"KM Working...\" left=1915 top=1075 width=74 height=56",
       "look alpha=10 topmost=1 tool-window=1 caption-bar=0 system-buttons=0 colour=0x00F0CAA6 font=\"\" "
       "font-height=0 bold=0 cursor=size-diagonal no-activate=1\n"},
      {"RemoteForm", "caption=\"Remote control\" left=713 top=456 width=494 height=168",
       "look alpha=255 topmost=0 tool-window=0 caption-bar=1 system-buttons=0 colour=0xFF000000 font=Tahoma "
       "font-height=28 bold=1 cursor=arrow no-activate=0\n"},
  };
  for (const Case& c : cases) {
    std::string answer = control.Execute(std::string("form ") + c.form);
    EXPECT_NE(answer.find(c.form_line_part), std::string::npos) << answer;
    EXPECT_NE(answer.find(c.look), std::string::npos) << answer;
    // Owned by the main form: no taskbar button of their own.
    EXPECT_NE(answer.find("window owner=KVMForm"), std::string::npos) << answer;
  }
  EXPECT_NE(
      control.Execute("form RemoteForm").find("text=\"Press  Shift   +  Esc  to  leave  remote control\""),
      std::string::npos);
}

// The library's word that units arrived wakes the receive thread, which waits for it once the
// library's queue is empty (the 100 ms poll only bounds the wait).
TEST_F(MainForm, UnitsReceivedWakeTheReceiveThread) {
  Start();
  WakeSignal& receive = program->form()->link().Changed.For(waiter::kReceive);
  const uint64_t before = receive.Rings();
  program->Post(kStatus, KLYDLL_STATUS_DATA_RECEIVED);
  EXPECT_GT(receive.Rings(), before);
}

// The peer's screen command is 12 or 15; any other value leaves the stream as it was (stored, 1 ran a
// stream without its whole first frame, 7 stalled it).
TEST_F(MainForm, APeersScreenCommandOutsideTwelveAndFifteenIsIgnored) {
  Start();
  for (uint8_t command : {uint8_t{1}, uint8_t{7}, uint8_t{13}}) {
    program->OnUi([&] { program->form()->ApplyPeerState({command, 0, 0, 0}); });
    EXPECT_EQ(program->form()->ScrCommand(), scr_command::kStopped) << int(command);
  }
}

}  // namespace
}  // namespace halvex::tray
