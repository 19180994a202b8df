/*
 * Drives a virtual PC through its text commands, first by calling VirtualPcControl directly, then,
 * except on Windows, over the socket of a ControlServer. A command answers with its result lines
 * and a closing ok, or with one line starting with error, and the tests compare that text exactly.
 * ProgramOnPc plays the application: its message loop runs on a thread of its own, so a queued
 * click needs a sync before its effect can be read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_pc_control.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/virtual/pc/control_server.h"
#include "tests/support/control_socket.h"
#endif

namespace halvex::platform {
namespace {

// A program on the PC: a tray icon with a menu, a main form answering the system, its loop running.
struct ProgramOnPc {
  // The tray, menu and form are complete before the loop starts, and the constructor returns only
  // once the loop runs, so the first command already finds a UI thread to answer it.
  explicit ProgramOnPc(VirtualPc& pc) : ui(pc.ui()) {
    tray = ui.CreateTrayIcon("Halvex 1.0.7.1");
    tray->AddMenuItem("SW_KVM", "Switch KVM").SetEnabled(false);
    tray->AddMenuItem("nExit", "E&xit").SetOnClick([this] { ++exit_clicks; });
    main_form = ui.CreateForm("KVMForm", "About Halvex", {0, 0, 494, 308});
    main_form->AddLabel("L1", {18, 70, 40, 13}, "FW Core");
    // Returning true makes *result the answer to the message. Returning false leaves it to the
    // default handling, which is why the power command below shows result=0.
    main_form->SetMessageHandler([this](const WindowMessage& m, intptr_t* result) {
      if (m.message == window_message::kPowerBroadcast) power_events.push_back(m.wparam);
      if (m.message == window_message::kEndSession) session_ends.push_back(m.wparam);
      if (m.message == window_message::kQueryEndSession) {
        // Opens a box while the system is waiting for the answer. Nobody is there to click it, so
        // the virtual UI answers by itself; message-boxes later lists that answer as 1.
        ui.ShowMessageBox("bye", "Halvex", message_box::kOk);
        *result = 1;
        return true;
      }
      return false;
    });
    loop = std::thread([this] { ui.Run(); });
    while (!ui.LoopRunning()) std::this_thread::yield();
  }
  // Quit must come first, or join would wait forever. Both finish before the members are
  // destroyed, so the loop no longer uses the form or the tray, and the thread is not destroyed
  // while joinable, which would terminate the process.
  ~ProgramOnPc() {
    ui.Quit(0);
    loop.join();
  }
  VirtualUi& ui;
  std::unique_ptr<TrayIcon> tray;
  std::unique_ptr<Form> main_form;
  // Written on the loop's thread without a lock, like the two vectors below. The tests read them
  // only after a command that waits for that thread, such as sync, power or session-end.
  int exit_clicks = 0;
  std::vector<uintptr_t> power_events;
  std::vector<uintptr_t> session_ends;
  std::thread loop;
};

TEST(VirtualPcControl, DrivesTheUserSideAndReadsThePcsState) {
  testing::VirtualPcFixture fixture;
  VirtualPc& pc = *fixture.pc;
  VirtualPcControl control(pc);
  ProgramOnPc program(pc);

  EXPECT_EQ(control.Execute("tray"), "tray index=0 visible=1 hint=\"Halvex 1.0.7.1\" shown=1\nok\n");
  EXPECT_EQ(control.Execute("menu"),
            "item name=SW_KVM caption=\"Switch KVM\" visible=1 enabled=0\n"
            "item name=nExit caption=E&xit visible=1 enabled=1\nok\n");
  // The ok only says that the click was queued, not that the program has handled it.
  EXPECT_EQ(control.Execute("click-menu nExit"), "ok\n");
  EXPECT_EQ(control.Execute("click-menu SW_KVM"), "ok\n");  // disabled: dropped when handled
  // Waits until the loop has handled both clicks; without it exit_clicks could still be 0 on the
  // next line. The line ending is not taken as part of the command.
  EXPECT_EQ(control.Execute("sync\r\n"), "ok\n");
  EXPECT_EQ(program.exit_clicks, 1);
  EXPECT_EQ(control.Execute("click-menu Nothing"), "error no menu item Nothing\n");

  EXPECT_EQ(control.Execute("form KVMForm"),
            "form name=KVMForm visible=0 caption=\"About Halvex\" left=0 top=0 width=494 height=308 handle=" +
                std::to_string(program.main_form->Handle()) + "\nlabel name=L1 text=\"FW Core\"\nok\n");
  // Two steps, as in Windows: the query, which the handler answers with 1, then the end message,
  // whose wparam is 0 when the session goes on after all. The plain session-end sends 1 instead,
  // hence {0, 1} below.
  EXPECT_EQ(control.Execute("session-end cancel"),
            "answer form=KVMForm result=1\nend-session ending=0\nok\n");
  EXPECT_EQ(control.Execute("session-end"), "answer form=KVMForm result=1\nend-session ending=1\nok\n");
  EXPECT_EQ(program.session_ends, (std::vector<uintptr_t>{0, 1}));
  EXPECT_EQ(control.Execute("power 4"), "answer form=KVMForm result=0\nok\n");
  EXPECT_EQ(program.power_events, std::vector<uintptr_t>{4});
  // Two boxes, because each of the two session-end commands sent the query once.
  EXPECT_EQ(
      control.Execute("message-boxes"),
      "box caption=Halvex text=bye style=0 answer=1\nbox caption=Halvex text=bye style=0 answer=1\nok\n");
  EXPECT_EQ(control.Execute("close-form KVMForm"), "ok\n");

  // The command holds a backslash and an n, which become a real line break on the clipboard.
  // Reading it back escapes the break and the quotes again, so the answer stays on one line.
  EXPECT_EQ(control.Execute("set-clipboard Grüße\\n\"zwei\""), "ok\n");
  std::u16string text;
  ASSERT_TRUE(pc.clipboard().GetText(&text));
  EXPECT_EQ(text, u"Grüße\n\"zwei\"");
  EXPECT_EQ(control.Execute("clipboard"), "clipboard text=\"Grüße\\n\\\"zwei\\\"\"\nok\n");

  // The cursor is clipped to the screen, but input-events below still lists the 5000 and -3 that
  // were asked for.
  EXPECT_EQ(control.Execute("move-cursor 5000 -3"), "cursor x=1919 y=0\nok\n");
  // Only the press is sent, so Caps Lock is held as well as toggled. The log prints decimal
  // numbers: 0x14 is 20 and 0x45 is 69.
  pc.input().KeyEvent(virtual_key::kCapital, 0x45, key_flag::kExtendedKey);
  EXPECT_EQ(control.Execute("key-state 0x14"), "key vk=20 held=1 toggled=1\nok\n");
  EXPECT_EQ(control.Execute("input-events"),
            "set-cursor flags=0 x=5000 y=-3\nkey flags=1 vk=20 scan=69\nok\n");

  auto key = pc.registry().OpenKey(RegistryRoot::kCurrentUser, "SOFTWARE\\Halvex", true);
  key->WriteInteger("Mode", 2);
  key->WriteString("CopyRight", "Morvane");
  EXPECT_EQ(control.Execute("registry HKCU\\SOFTWARE\\Halvex"),
            "value name=Mode type=dword data=2\nvalue name=CopyRight type=string data=Morvane\nok\n");
  EXPECT_EQ(
      control.Execute("registry HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
      "value name=Desktop type=string data=\"C:\\\\Users\\\\User\\\\Desktop\"\nok\n");

  // The cases fail at different stages: no command, unknown name, too few arguments, text for a
  // number, unknown root, missing key, and 300, which does not fit a one-byte key code.
  const std::pair<const char*, const char*> errors[] = {
      {"", "error empty command\n"},
      {"fly", "error unknown command fly (try help)\n"},
      {"click-button KVMForm", "error click-button needs 2 arguments\n"},
      {"post KVMForm x 0 0", "error post FORM MESSAGE WPARAM LPARAM takes numbers\n"},
      {"registry HKXX\\A", "error registry HKCU\\path or HKLM\\path\n"},
      {"registry HKLM\\Nothing", "error no key \"HKLM\\\\Nothing\"\n"},
      {"key-state 300", "error key-state takes a virtual-key code (0x14 Caps Lock)\n"},
  };
  for (const auto& [command, answer] : errors) EXPECT_EQ(control.Execute(command), answer) << command;
}

#ifndef _WIN32
TEST(ControlServer, AnswersOverTheSocketAndHandsOverToTheNextProgram) {
  testing::VirtualPcFixture fixture;
  VirtualPc& pc = *fixture.pc;
  ProgramOnPc program(pc);
  auto socket_path = fixture.folder.path() / "control.sock";
  auto first = std::make_unique<ControlServer>(pc, socket_path);
  while (!first->Serving()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  program.tray->SetImageIndex(1);
  // Each of the three commands is closed by its own ok. The final sync makes sure the click has
  // been handled before exit_clicks is read.
  EXPECT_EQ(test_support::ControlScript(socket_path, "tray\nclick-menu nExit\nsync\n"),
            "tray index=1 visible=1 hint=\"Halvex 1.0.7.1\" shown=1\nok\nok\nok\n");
  EXPECT_EQ(program.exit_clicks, 1);
  EXPECT_EQ(std::filesystem::status(socket_path).permissions() & std::filesystem::perms::others_all,
            std::filesystem::perms::none);

  // A second program of the same PC waits while the first one serves, then takes over.
  ControlServer second(pc, socket_path);
  // Gives the second server time to take over wrongly. A slow machine could hide such a mistake,
  // but the pause cannot make a correct server fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(second.Serving());
  first.reset();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls up to a deadline, so a server that never takes over fails the assertion below instead of
  // hanging the test.
  while (!second.Serving() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(second.Serving());
  EXPECT_EQ(test_support::ControlScript(socket_path, "restarts\n"), "restarts count=0\nok\n");
}
#endif

}  // namespace
}  // namespace halvex::platform
