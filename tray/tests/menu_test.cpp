// The tray icon, its menu and the About window, driven as a user would: clicks on the icon and the
// menu items through the virtual PC, and what they leave behind (windows, tray index, the vendor
// commands on the cable's drive, the library's calls).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tray/FILEThread_messages.h"
#include "tray/Main_form_resource.h"
#include "tray/tests/main_form_fixture.h"

namespace halvex::tray {
namespace {

using testing::Bytes;
using testing::Command;
using testing::Eventually;
using testing::Query;

class Menu : public testing::MainForm {
 protected:
  void Click() {
    ASSERT_TRUE(pc->ui().ClickTray());
    program->Idle();
  }
  void DoubleClick() {
    ASSERT_TRUE(pc->ui().DoubleClickTray());
    program->Idle();
  }
  void ChooseMenuItem(const std::string& name) {
    ASSERT_TRUE(pc->ui().ClickMenuItem(name));
    program->Idle();
  }
  int ClickCount() {
    int count = -1;
    program->OnUi([&] { count = program->form()->TrayClickCount; });
    return count;
  }
  void SetTrayIndex(int index) {
    program->OnUi([&] { program->form()->program().SetTrayIndex(index); });
  }
  platform::FormSnapshot About() { return *pc->ui().FindForm("KVMForm"); }
  bool ViewerVisible() { return pc->ui().FindForm("SCRForm")->visible; }
  std::vector<std::string> Labels() {
    std::vector<std::string> texts;
    for (const auto& control : About().controls) {
      if (control.kind == "label") texts.push_back(control.text);
    }
    return texts;
  }
  long LibraryCalls(const std::string& call) {
    auto log = library.Log();
    return std::count(log.begin(), log.end(), call);
  }
  // Whether a block the program sent starts with these message bytes.
  bool SentMessage(const LinkMessage& message) {
    for (const Bytes& block : library.Sent()) {
      if (std::equal(message.begin(), message.end(), block.begin())) return true;
    }
    return false;
  }
};

TEST_F(Menu, FormResourceGivesTheAboutWindowItsLookAndComponents) {
  Start();
  platform::FormSnapshot about = About();
  EXPECT_EQ(about.caption, "About Halvex");
  EXPECT_FALSE(about.visible);
  EXPECT_EQ(about.style,
            (platform::FormStyle{494, 308, platform::FormBorder::kSingle, true, "Tahoma", 11, true}));
  // The whole form is 500 x 340 with the single border, centred on the 1920 x 1080 screen.
  EXPECT_EQ(about.bounds, (platform::Bounds{710, 370, 500, 340}));
  struct Expected {
    std::string kind, name, text;
    platform::Bounds bounds;
    std::string picture;
  };
  const std::vector<Expected> expected = {
      {"image", "Image1", "", {8, 8, 200, 45}, "KVMFORM_IMAGE1"},
      {"image", "Image2", "", {218, 8, 264, 296}, "KVMFORM_IMAGE2"},
      {"label", "L1", "FW Core", {18, 70, 50, 13}, ""},
      {"label", "L2", "FW Core", {70, 70, 50, 13}, ""},
      {"label", "L3", "FW Core", {18, 86, 50, 13}, ""},
      {"label", "L4", "FW Core", {70, 86, 50, 13}, ""},
      {"label", "L5", "FW Core", {18, 102, 50, 13}, ""},
      {"label", "L6", "FW Core", {70, 102, 50, 13}, ""},
      {"button", "GetFW", "Info", {133, 70, 75, 45}, "KVMFORM_GETFW"},
  };
  ASSERT_EQ(about.controls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const platform::ControlSnapshot& c = about.controls[i];
    EXPECT_EQ(c.kind, expected[i].kind) << i;
    EXPECT_EQ(c.name, expected[i].name) << i;
    EXPECT_EQ(c.text, expected[i].text) << i;
    EXPECT_EQ(c.bounds, expected[i].bounds) << c.name;
    EXPECT_EQ(c.picture, expected[i].picture) << c.name;
  }
  // Each left label ends before its right neighbour starts, and the right ones before "Info".
  for (const auto& c : about.controls) {
    if (c.kind != "label") continue;
    bool left_column = c.bounds.left == 18;
    EXPECT_LE(c.bounds.left + c.bounds.width, left_column ? 70 : 133) << c.name;
  }

  std::optional<platform::TraySnapshot> tray = pc->ui().Tray();
  EXPECT_EQ(tray->image_list, "TRAYIMAGELIST");
  EXPECT_EQ(tray->image_index, 0);
  std::vector<std::pair<std::string, int>> images;
  for (const auto& item : tray->menu) images.emplace_back(item.name, item.image_index);
  EXPECT_EQ(images,
            (std::vector<std::pair<std::string, int>>{
                {"SW_KVM", 1}, {"SW_A", 5}, {"SW_KVMA", 1}, {"nPIP", 2}, {"nKMS", 4}, {"nExit", -1}}));
}

TEST_F(Menu, ClicksWithoutACableOpenTheAboutWindowSmallThenWhole) {
  Start();
  struct Step {
    int clicks;  // total so far
    bool visible;
    platform::Bounds bounds;
    int count;
  };
  // The small window appears centred at its first showing; growing keeps its place.
  const platform::Bounds small{850, 460, 220, 160};
  const platform::Bounds whole{850, 460, 500, 340};
  const Step steps[] = {
      {1, false, {710, 370, 500, 340}, 1},
      {10, false, {710, 370, 500, 340}, 10},
      {11, true, small, 11},
      {30, true, small, 30},
      {31, true, whole, 31},
      {32, true, whole, 31},
      {40, true, whole, 31},
  };
  int clicks = 0;
  for (const Step& step : steps) {
    while (clicks < step.clicks) {
      Click();
      ++clicks;
    }
    platform::FormSnapshot about = About();
    EXPECT_EQ(about.visible, step.visible) << step.clicks;
    EXPECT_EQ(about.bounds, step.bounds) << step.clicks;
    EXPECT_EQ(ClickCount(), step.count) << step.clicks;
  }
  EXPECT_EQ(program->TrayIndex(), 0);
  EXPECT_TRUE(library.Sent().empty());
}

TEST_F(Menu, OneClickWithTheIndexNotZeroResetsTheCount) {
  Start();
  Arrive("DE");  // the drive takes the switch command of a click at index 2
  for (int index : {1, 2, 3, 4, 6}) {
    SetTrayIndex(0);
    for (int i = 0; i < 15; ++i) Click();
    ASSERT_EQ(ClickCount(), 15);
    SetTrayIndex(index);
    Click();
    EXPECT_EQ(ClickCount(), 0) << index;
  }
  // Counting starts again from 0: ten clicks at index 0 leave the count at 10, the window as it was.
  SetTrayIndex(0);
  for (int i = 0; i < 10; ++i) Click();
  EXPECT_EQ(ClickCount(), 10);
  // Fast clicks come as double clicks; at index 0 each press still counts.
  DoubleClick();
  EXPECT_EQ(ClickCount(), 12);
}

TEST_F(Menu, TrayIconSwitchDecidesWhatClicksAtThePipIndexDo) {
  struct Case {
    const char* ini;
    int index;
    bool double_click;
    std::vector<Bytes> commands;
    bool viewer_after;  // the viewer was closed before the click
  };
  const Case cases[] = {
      // Set (the default): a click closes the viewer and switches the KVM; a double click (a click,
      // then the double click) also switches the KVM only.
      {"", 2, false, {Command(4)}, false},
      {"", 2, true, {Command(4), Command(2)}, false},
      {"", 1, false, {}, false},
      {"", 4, true, {}, false},
      // Clear: a click at index 2 is "KVM PIP", which opens the viewer; a double click adds nothing.
      {"[Menu]\nTrayIcon Switch=0\n", 2, false, {}, true},
      {"[Menu]\nTrayIcon Switch=0\n", 2, true, {}, true},
      {"[Menu]\nTrayIcon Switch=0\n", 1, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ini) + " index " + std::to_string(c.index) +
                 (c.double_click ? " double" : ""));
    MakePc();
    WriteIni(c.ini);
    Start();
    Arrive("DE");
    SetTrayIndex(c.index);
    cable->Clear();
    if (c.double_click) {
      DoubleClick();
    } else {
      Click();
    }
    EXPECT_EQ(cable->Commands(), c.commands);
    EXPECT_EQ(ViewerVisible(), c.viewer_after);
    if (c.viewer_after) {
      EXPECT_EQ(program->TrayIndex(), 2);
      Click();  // the same click again closes the viewer
      EXPECT_FALSE(ViewerVisible());
      EXPECT_EQ(program->TrayIndex(), 2);
    }
    Stop();
    pc.reset();
  }
}

TEST_F(Menu, KvmPipTogglesTheViewer) {
  Start();
  Arrive("DE");
  LinkUp();
  cable->Clear();
  ChooseMenuItem("nPIP");
  EXPECT_TRUE(ViewerVisible());
  EXPECT_EQ(program->TrayIndex(), 2);
  EXPECT_EQ(program->form()->program().Mode.load(), 1);
  EXPECT_EQ(program->form()->ScrCommand(), 15);
  // Linked: the PIP switch goes off (PIPSwitchOff is set by default) and the peer is asked for its screen.
  EXPECT_EQ(cable->Commands(), (std::vector<Bytes>{Command(32)}));
  EXPECT_TRUE(Eventually([&] { return SentMessage(messages::OpenPip()); }));

  cable->Clear();
  ChooseMenuItem("nPIP");  // while the viewer shows: it closes, the index stays 2
  EXPECT_FALSE(ViewerVisible());
  EXPECT_EQ(program->TrayIndex(), 2);
}

// The peer's program killed and started again so fast that the cable shows no link drop: its hello
// comes while linked, and the new program streams nothing until asked. The viewer stays and asks for
// the screen again, behind the sync block that answers the hello, so the new program is linked when
// it reads the ask. A hello while no viewer shows asks nothing.
TEST_F(Menu, HelloWhileTheViewerShowsAsksThePeerForItsScreenAgain) {
  Start();
  Arrive("DE");
  LinkUp();
  library.QueueReceived(Bytes(kLinkBlockSize, kSyncHello));
  ASSERT_TRUE(Eventually([&] { return !program->form()->link().SyncNeeded.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(SentMessage(messages::OpenPip()));
  library.QueueReceived(Bytes(kLinkBlockSize, kSyncUp));  // the new program links on the answer
  ASSERT_TRUE(Eventually([&] { return program->form()->link().PeerLinked.load(); }));

  ChooseMenuItem("nPIP");
  ASSERT_TRUE(ViewerVisible());
  ASSERT_TRUE(Eventually([&] { return SentMessage(messages::OpenPip()); }));
  library.TakeSent();
  library.QueueReceived(Bytes(kLinkBlockSize, kSyncHello));
  ASSERT_TRUE(Eventually([&] { return library.Sent().size() >= 2; }));
  std::vector<Bytes> sent = library.Sent();
  EXPECT_TRUE(IsSyncBlock(sent[0]) && sent[0][0] == kSyncUp);
  EXPECT_TRUE(SentMessage(messages::OpenPip()));
  EXPECT_TRUE(ViewerVisible());
  EXPECT_EQ(program->TrayIndex(), 2);
  EXPECT_TRUE(program->form()->link().LinkUp.load());
}

// The same fast restart while this side receives a tree: between two of its files (one arrived whole,
// none open) the hello says the rest will never come, so the receiving window closes as at a link
// drop and the whole file stays. A window that still sends to the peer stays open: what it sends goes
// on to the new program.
TEST_F(Menu, HelloClosesTheReceivingWindowButNotTheSendingOne) {
  MakePc();
  std::filesystem::path host = pc->HostPath("C:\\data\\sent.txt");
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host) << "sent";
  Start();
  Arrive("DE");
  LinkUp();
  auto transfer_visible = [&] { return pc->ui().FindForm("Transfer")->visible; };
  auto hello_handled = [&] {
    // The receive thread reads again only once the hello's actions have run.
    int reads = library.Reads();
    library.QueueReceived(Bytes(kLinkBlockSize, kSyncHello));
    ASSERT_TRUE(Eventually([&] { return library.Reads() >= reads + 2; }));
    program->Idle();
  };
  const int linked_icon = program->TrayIndex();

  const std::string body = "whole";
  FileStartMessage start = EncodeFileStart(static_cast<uint32_t>(body.size()), u"tree\\a.txt");
  Bytes block(start.begin(), start.end());
  block.insert(block.end(), {code::kFileData, 0, static_cast<uint8_t>(body.size())});
  block.insert(block.end(), body.begin(), body.end());
  block.insert(block.end(), {code::kFileEnd, code::kEndOfBlock});
  library.QueueReceived(block);
  const std::string received = program->form()->files().DesktopDir() + "\\tree\\a.txt";
  ASSERT_TRUE(Eventually([&] { return pc->files().Exists(received); }));
  ASSERT_TRUE(Eventually([&] { return program->TrayIndex() == 3; }));
  // The icon changes just before the window shows, in the same UI step.
  ASSERT_TRUE(Eventually(transfer_visible));
  EXPECT_FALSE(program->Item("nPIP").enabled);

  hello_handled();
  EXPECT_FALSE(transfer_visible());
  EXPECT_EQ(program->TrayIndex(), linked_icon);
  EXPECT_TRUE(program->Item("nPIP").enabled);
  EXPECT_TRUE(pc->files().Exists(received));
  // The new program links on the answer.
  ASSERT_TRUE(Eventually([&] { return !program->form()->link().SyncNeeded.load(); }));
  library.QueueReceived(Bytes(kLinkBlockSize, kSyncUp));
  ASSERT_TRUE(Eventually([&] { return program->form()->link().PeerLinked.load(); }));

  // A full transmit queue holds the file's last packet back: it stays queued while the hello comes.
  library.SetTxQueueLength(1000);
  ASSERT_TRUE(pc->ui().DropFiles("MouseHide", {"C:\\data\\sent.txt"}));
  program->Idle();
  ASSERT_TRUE(transfer_visible());
  ASSERT_EQ(program->form()->files().FilesQueued(), 1u);
  hello_handled();
  EXPECT_TRUE(transfer_visible());
  EXPECT_EQ(program->form()->files().FilesQueued(), 1u);
  EXPECT_EQ(program->TrayIndex(), 3);
  library.SetTxQueueLength(0);
}

// The cable pulled out while the viewer shows (status 3, its drive gone with it): the viewer closes
// without a switch command on the lost drive, whose failure would restart the program; the next
// arrival opens the drive again.
TEST_F(Menu, UnplugWhileTheViewerShowsClosesItAndKeepsTheProgram) {
  Start();
  Arrive("DE");
  LinkUp();
  ChooseMenuItem("nPIP");
  ASSERT_TRUE(ViewerVisible());
  cable->SetFail(true);
  cable->Clear();
  program->Post(testing::kStatus, 3);
  EXPECT_FALSE(ViewerVisible());
  EXPECT_EQ(program->TrayIndex(), 0);
  EXPECT_EQ(pc->instance().RestartRequests(), 0);
  EXPECT_TRUE(cable->Commands().empty());
  EXPECT_FALSE(program->Ended());

  cable->SetFail(false);
  EXPECT_EQ(Arrive("DE"), (std::vector<Bytes>{Query(), Command(16)}));
  EXPECT_TRUE(program->Item("SW_KVM").enabled);
  EXPECT_EQ(program->TrayIndex(), 1);
}

TEST_F(Menu, KmSwitchWakesThePeerFirstWhenAsked) {
  struct Case {
    bool wake_pending;
    bool command_fails;
    std::vector<Bytes> commands;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {false, false, {}, {}},
      {true, false, {Command(64)}, {}},
      // A failing wake-up is reported; sharing starts all the same and the request is spent.
      {true, true, {Command(64)}, {"Can't send wake up cmd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("pending ") + (c.wake_pending ? "1" : "0") + " fails " +
                 (c.command_fails ? "1" : "0"));
    MakePc();
    Start();
    Arrive("DE");
    if (c.wake_pending) program->form()->km().PeerSuspending();
    cable->Clear();
    pc->ui().ClearMessageBoxes();
    cable->SetFail(c.command_fails);
    ChooseMenuItem("nKMS");
    EXPECT_EQ(cable->Commands(), c.commands);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_FALSE(program->form()->km().WakePeerIsPending());
    // Then as usual: without a link this PC's input goes to the other PC.
    EXPECT_EQ(program->TrayIndex(), 4);
    EXPECT_EQ(program->form()->program().Mode.load(), 2);
    EXPECT_TRUE(pc->ui().FindForm("RemoteForm")->visible);
    EXPECT_TRUE(pc->ui().FindForm("MouseHide")->visible);
    EXPECT_EQ(pc->instance().RestartRequests(), 0);
    cable->SetFail(false);
    Stop();
    pc.reset();
  }
}

TEST_F(Menu, KmSwitchWhileLinkedTellsThePeer) {
  Start();
  Arrive("DE");
  LinkUp();
  ChooseMenuItem("nKMS");
  EXPECT_EQ(program->TrayIndex(), 4);
  EXPECT_TRUE(Eventually([&] { return SentMessage(messages::StartKmSwitch()); }));
  EXPECT_FALSE(pc->ui().FindForm("RemoteForm")->visible);
}

TEST_F(Menu, ExitFreesTheQueuesOnlyWithACable) {
  for (int index : {0, 1, 4}) {
    SCOPED_TRACE(index);
    MakePc();
    Start();
    if (index != 0) Arrive("DE");
    SetTrayIndex(index);
    long before = LibraryCalls("FreeTxRxQueue 1");
    ChooseMenuItem("nExit");
    EXPECT_TRUE(Eventually([&] { return program->Joined(); }));
    EXPECT_EQ(LibraryCalls("FreeTxRxQueue 1") - before, index != 0 ? 1 : 0);
    Stop();
    pc.reset();
  }
}

TEST_F(Menu, SwitchItemsSendTheirCommands) {
  Start();
  Arrive("DE");
  struct Case {
    const char* item;
    uint8_t argument;
  };
  for (Case c : {Case{"SW_KVM", 4}, Case{"SW_A", 1}}) {
    cable->Clear();
    ChooseMenuItem(c.item);
    EXPECT_EQ(cable->Commands(), (std::vector<Bytes>{Command(c.argument)})) << c.item;
  }
  cable->Clear();
  ChooseMenuItem("SW_KVMA");  // hidden from the start: the system drops the click
  EXPECT_TRUE(cable->Commands().empty());
}

TEST_F(Menu, InfoQueriesTheDeviceAndFormatsTheLabels) {
  struct Case {
    std::vector<uint8_t> reply;
    std::vector<std::string> labels;
    int32_t peer_side;
  };
  const Case cases[] = {
      {{0x12, 0xab, 0x01, 0x02, 0x03, 0x05, 0, 0}, {"12", "ab", "0x01", "0x02", "0x03", "0x05"}, 1},
      {{0x00, 0x0f, 0xff, 0x10, 0xa0, 0x02, 9, 9}, {"00", "0f", "0xff", "0x10", "0xa0", "0x02"}, 2},
      {{0x7f, 0x80, 0x00, 0x00, 0x00, 0x07, 0, 0}, {"7f", "80", "0x00", "0x00", "0x00", "0x07"}, 2},
  };
  Start();
  Arrive("DE");
  for (const Case& c : cases) {
    cable->SetQueryReply(c.reply);
    cable->Clear();
    ASSERT_TRUE(pc->ui().ClickButton("KVMForm", "GetFW"));
    program->Idle();
    EXPECT_EQ(cable->Commands(), (std::vector<Bytes>{Query()}));
    EXPECT_EQ(Labels(), c.labels);
    EXPECT_EQ(program->form()->drive().PeerSide.load(), c.peer_side);
  }
}

TEST_F(Menu, InfoWithoutAnOpenDriveReportsAndDoesNotRestart) {
  Start();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(pc->ui().ClickButton("KVMForm", "GetFW"));
    program->Idle();
  }
  EXPECT_EQ(Boxes(), (std::vector<std::string>(2, "Error!!! Can't Remote Control.")));
  EXPECT_EQ(pc->instance().RestartRequests(), 0);
  EXPECT_EQ(Labels(), std::vector<std::string>(6, "FW Core"));
  EXPECT_FALSE(program->Ended());
}

}  // namespace
}  // namespace halvex::tray
