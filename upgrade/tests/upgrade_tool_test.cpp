// Halvex_UG on a virtual PC: the stand-in library loaded from the program's folder, an in-process
// cable plugged in and out, the control socket's view of the window.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cable/cable.h"
#include "platform/tests/virtual_pc_fixture.h"
#include "platform/virtual/pc/virtual_pc_control.h"
#include "tray/Main_program.h"
#include "upgrade/Unit1.h"
#include "upgrade/Unit1_artwork.h"
#include "upgrade/testing/standin_library.h"

namespace halvex::upgrade {
namespace {

constexpr const char* kProgram = "C:\\Program Files\\Halvex\\Halvex_UG.exe";
constexpr const char* kLibraryPath = "C:\\Program Files\\Halvex\\Halvex_UG.dll";

struct ToolPc {
  explicit ToolPc(const char* library, bool with_cable = true, int32_t dpi = 96) : folder("ug-tool") {
    platform::VirtualPcConfig config;
    config.root = folder.path();
    config.dpi = dpi;
    config.executable_path = kProgram;
    if (with_cable) config.cable = std::shared_ptr<platform::CableEndpoint>(cable, &cable->end(0));
    pc = std::make_unique<platform::VirtualPc>(config);
    if (library) std::filesystem::copy_file(library, pc->HostPath(kLibraryPath));
  }
  void WriteParameterFile(const std::string& content) {
    std::ofstream(pc->HostPath("C:\\Program Files\\Halvex\\Halvex_UG.dat"), std::ios::binary) << content;
  }
  // The parameter block and an image of `image_bytes`, as the tool's folder holds them when shipped.
  void WriteUpdateFiles(size_t image_bytes = 4096) {
    WriteParameterFile(std::string(8192, 'P'));
    std::ofstream(pc->HostPath("C:\\Program Files\\Halvex\\Halvex_UG.bin"), std::ios::binary)
        << std::string(image_bytes, 'I');
  }
  UpgradePc facets() {
    return {pc->ui(), pc->ini(), pc->instance(), pc->process(), pc->files(), pc->input(), pc->work_guards()};
  }
  // `hook` runs after each progress step of the next updates, inside the stand-in's message pump.
  void OnUpdateStep(std::function<void(int step)> hook) {
    step_hook = std::move(hook);
    void* module = dlopen(pc->HostPath(kLibraryPath).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr) << "the tool has not loaded the stand-in";
    using SetHook = void (*)(void (*)(int, uintptr_t, void*), void*);
    auto set_hook = reinterpret_cast<SetHook>(dlsym(module, "HalvexStandIn_SetUpdateStepHook"));
    ASSERT_NE(set_hook, nullptr);
    set_hook(
        [](int step, uintptr_t, void* context) {
          if (auto& hook = *static_cast<std::function<void(int)>*>(context)) hook(step);
        },
        &step_hook);
    dlclose(module);
  }
  size_t UpdatesSeen() {
    std::vector<std::string> log = StandInLog();
    return std::count_if(log.begin(), log.end(), [](const std::string& line) {
      return line.rfind("KlyDll_UpdateNorA device=", 0) == 0;
    });
  }
  // Handles the PC's messages until `done` holds; false after 10 s.
  template <typename Done>
  bool PumpUntil(Done done) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10); !done();) {
      if (std::chrono::steady_clock::now() > end) return false;
      pc->ui().ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  std::vector<std::string> MessageBoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : pc->ui().MessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  std::vector<std::string> StandInLog() {
    std::vector<std::string> lines;
    for (const auto& line : pc->DebugLines()) {
      if (line.rfind("Halvex_UG stand-in: ", 0) == 0) lines.push_back(line.substr(20, line.size() - 21));
    }
    return lines;
  }

  std::shared_ptr<cable::Cable> cable = std::make_shared<cable::Cable>();
  std::function<void(int)> step_hook;
  platform::testing::TempFolder folder;
  std::unique_ptr<platform::VirtualPc> pc;
};

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(UpgradeTool, RunsAnUpdateAgainstTheStandInAndClosesWhenTheCableGoes) {
  ToolPc tool(HALVEX_UG_STANDIN);
  tool.WriteUpdateFiles(5000);
  Tup_Form up_Form(tool.facets());
  up_Form.form().Show();
  EXPECT_TRUE(tool.MessageBoxTexts().empty());
  EXPECT_EQ(up_Form.form().Caption(), "Halvex upgrade tool");
  EXPECT_EQ(up_Form.User_Memo().Lines().size(), 5u);

  ASSERT_TRUE(tool.PumpUntil([&] { return up_Form.Be_upgrade().Enabled(); })) << "the cable is never found";
  EXPECT_EQ(up_Form.Be_upgrade().Caption(), "Update");
  std::vector<std::string> log = up_Form.Memo1().Lines();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "Message Msg=1225 WParam=21 LParam=0 Result=0 ");
  EXPECT_EQ(log[1], "KlyDll_ReadDeviceInfo....");
  EXPECT_NE(log[2].find("<klydevid>1</klydevid><klysn>"), std::string::npos) << log[2];
  EXPECT_EQ(log[3], "klydevid:1");

  // The control socket's view: the window, its button and its memos.
  platform::VirtualPcControl control(*tool.pc);
  std::string answer = control.Execute("form up_Form");
  EXPECT_NE(answer.find("button name=Be_upgrade text=Update enabled=1\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("memo name=User_Memo text=\"Welcome for your visiting !\\n"), std::string::npos)
      << answer;
  EXPECT_NE(answer.find("memo name=Memo1 text=\"Message Msg=1225 WParam=21"), std::string::npos) << answer;

  // The click, as a user's through the control interface.
  EXPECT_EQ(control.Execute("click-button up_Form Be_upgrade"), "ok\n");
  ASSERT_TRUE(tool.PumpUntil([&] { return !up_Form.Be_upgrade().Enabled(); }));
  EXPECT_EQ(up_Form.Be_upgrade().Caption(), "Check ...") << "the last 200 ends phase 2";
  log = up_Form.Memo1().Lines();
  auto start = std::find(log.begin(), log.end(), "upgrade start");
  ASSERT_NE(start, log.end());
  // The progress arrives while the update runs, before its result is logged.
  std::vector<std::string> expected = {"upgrade start"};
  for (int value :
       {102, 0, 1638425, 3276850, 4915275, 6553700, 200, 201, 0, 1638425, 3276850, 4915275, 6553700, 200})
    expected.push_back("Message Msg=1224 WParam=" + std::to_string(value) + " LParam=0 Result=0 ");
  expected.push_back("KlyDll_UpdateNorA return 00");
  EXPECT_EQ(std::vector<std::string>(start, log.end()), expected);
  EXPECT_EQ(up_Form.Result_Label().Text(), "KlyDll_UpdateNorA return 00") << "where the user sees it";
  // What the library was given: the device id, the image of the tool's folder and the file's 8192 bytes.
  std::vector<std::string> standin = tool.StandInLog();
  EXPECT_TRUE(Contains(standin, "KlyDll_RegistryDeviceNotify arrival=1225 removal=1226 progress=1224"));
  uint32_t hash = 2166136261u;
  for (int i = 0; i < 8192; ++i) hash = (hash ^ 'P') * 16777619u;
  char line[128];
  std::snprintf(line, sizeof line,
                "KlyDll_UpdateNorA device=1 image=C:\\Program Files\\Halvex\\Halvex_UG.bin size=8192 "
                "parameters_fnv1a=%08X image_bytes=5000",
                hash);
  EXPECT_TRUE(Contains(standin, line)) << line;

  tool.cable->Unplug(0);
  ASSERT_TRUE(tool.PumpUntil([&] { return !up_Form.form().Visible(); })) << "the tool stays after removal";
  EXPECT_EQ(up_Form.Memo1().Lines().back(), "Message Msg=1226 WParam=20 LParam=0 Result=0 ");
}

TEST(UpgradeTool, WithoutTheLibraryItSaysSoAndTheButtonStaysDisabled) {
  // The cable is plugged in here, so the disabled button comes from the missing library and not
  // from a missing cable.
  ToolPc tool(nullptr);
  Tup_Form up_Form(tool.facets());
  EXPECT_EQ(tool.MessageBoxTexts(), std::vector<std::string>{"Could not load upgrade.dll"});
  tool.pc->ui().ProcessMessages();
  EXPECT_FALSE(up_Form.Be_upgrade().Enabled());
  EXPECT_EQ(up_Form.Be_upgrade().Caption(), "Update");
}

TEST(UpgradeTool, ALibraryWithoutTheUpdateFunctionsIsReportedPerFunction) {
  ToolPc tool(HALVEX_UG_PARTIAL);
  tool.WriteParameterFile("params");
  Tup_Form up_Form(tool.facets());
  EXPECT_EQ(tool.MessageBoxTexts(),
            (std::vector<std::string>{"Could not obtain KlyDll_UpdateNorA function pointer",
                                      "Could not obtain KlyDll_UpdateNorW function pointer"}));
  // Registered all the same: the cable is found; a click then reports instead of calling nothing.
  ASSERT_TRUE(tool.PumpUntil([&] { return up_Form.Be_upgrade().Enabled(); }));
  // The last box so far names KlyDll_UpdateNorW, so finding KlyDll_UpdateNorA at the end proves
  // that the click added a box of its own.
  up_Form.Be_upgradeClick();
  EXPECT_EQ(tool.MessageBoxTexts().back(), "Could not obtain KlyDll_UpdateNorA function pointer");
}

TEST(UpgradeTool, AnUnreadableParameterFileIsReportedAndNoUpdateStarts) {
  ToolPc tool(HALVEX_UG_STANDIN);
  Tup_Form up_Form(tool.facets());
  ASSERT_TRUE(tool.PumpUntil([&] { return up_Form.Be_upgrade().Enabled(); }));
  up_Form.Be_upgradeClick();
  ASSERT_EQ(tool.MessageBoxTexts().size(), 1u);
  EXPECT_EQ(tool.MessageBoxTexts()[0], "Could not read Halvex_UG.dat (error 2)");
  EXPECT_EQ(up_Form.Memo1().Lines().back(), "Halvex_UG.dat unusable: update not started");
  for (const auto& line : tool.StandInLog())
    EXPECT_EQ(line.find("KlyDll_UpdateNorA"), std::string::npos) << line;
  EXPECT_TRUE(up_Form.Be_upgrade().Enabled()) << "the user may fix the file and try again";
  EXPECT_EQ(up_Form.Be_upgrade().Caption(), "Update");
}

TEST(UpgradeTool, ProgressCaptionsAndTheLogLineOfEachMessage) {
  ToolPc tool(nullptr);
  Tup_Form up_Form(tool.facets());
  platform::WindowHandle window = up_Form.form().Handle();
  // Queues the message and handles it at once, so the caption and the log can be checked straight
  // after. No library is loaded here: the test plays its part.
  auto post = [&](uint32_t message, uintptr_t wparam, intptr_t lparam) {
    tool.pc->ui().PostWindowMessage(window, message, wparam, lparam);
    tool.pc->ui().ProcessMessages();
  };
  post(1224, 6553700, 0);
  EXPECT_EQ(up_Form.Be_upgrade().Caption(), "Update") << "phase 0: only logged";
  EXPECT_EQ(up_Form.Memo1().Lines().back(), "Message Msg=1224 WParam=6553700 LParam=0 Result=0 ");
  // 102 opens phase 1, so the same kind of value that was just logged before now changes the
  // caption. The -5 shows that LParam is printed with its sign.
  post(1224, 102, -5);
  EXPECT_EQ(up_Form.Memo1().Lines().back(), "Message Msg=1224 WParam=102 LParam=-5 Result=0 ");
  post(1224, 6553700 / 2, 0);
  EXPECT_EQ(up_Form.Be_upgrade().Caption(), "Programing ... 50%");
  // In phase 1 a 200 gives the completion text; after 201 has set phase 2, the next 200 gives
  // "Check ..." instead.
  post(1224, 200, 0);
  EXPECT_EQ(up_Form.Be_upgrade().Caption(), "Complete,Please Replug.");
  post(1224, 201, 0);
  post(1224, 200, 0);
  EXPECT_EQ(up_Form.Be_upgrade().Caption(), "Check ...");
  // 1300 lies outside the three registered messages, 1224 to 1226, so the count of log lines must
  // stay as it is.
  size_t lines = up_Form.Memo1().Lines().size();
  post(1300, 1, 2);
  EXPECT_EQ(up_Form.Memo1().Lines().size(), lines) << "other messages are not the tool's";
  post(1226, 20, 0);
  EXPECT_FALSE(up_Form.form().Visible()) << "removal closes the tool";
}

TEST(UpgradeTool, AParameterFileOfTheWrongLengthIsRefused) {
  for (size_t length : {size_t{0}, size_t{8191}, size_t{8193}, size_t{16384}}) {
    ToolPc tool(HALVEX_UG_STANDIN);
    tool.WriteUpdateFiles();
    tool.WriteParameterFile(std::string(length, 'P'));
    Tup_Form up_Form(tool.facets());
    ASSERT_TRUE(tool.PumpUntil([&] { return up_Form.Be_upgrade().Enabled(); }));
    up_Form.Be_upgradeClick();
    EXPECT_EQ(tool.MessageBoxTexts(),
              std::vector<std::string>{"Halvex_UG.dat holds " + std::to_string(length) +
                                       " bytes, not 8192: it is not a parameter file for this tool."});
    EXPECT_EQ(tool.UpdatesSeen(), 0u) << length;
    EXPECT_TRUE(up_Form.Be_upgrade().Enabled()) << length;
  }
}

TEST(UpgradeTool, ARunningHalvexIsToldAndNoUpdateStarts) {
  // The tray program's own name for itself (global: it covers every session), and the session-local
  // name an older Halvex holds.
  for (std::string name : {std::string(tray::kInstanceMutexName), std::string("JRVBUSBKVMDATALINK")}) {
    ToolPc tool(HALVEX_UG_STANDIN);
    tool.WriteUpdateFiles();
    Tup_Form up_Form(tool.facets());
    ASSERT_TRUE(tool.PumpUntil([&] { return up_Form.Be_upgrade().Enabled(); }));
    auto halvex = tool.pc->instance().CreateNamedMutex(name);
    ASSERT_NE(halvex, nullptr);
    up_Form.Be_upgradeClick();
    EXPECT_EQ(tool.MessageBoxTexts(), std::vector<std::string>{notice::kHalvexRunning}) << name;
    EXPECT_EQ(tool.UpdatesSeen(), 0u) << name;
    halvex.reset();  // the user clicked Exit on Halvex's icon
    up_Form.Be_upgradeClick();
    EXPECT_EQ(tool.UpdatesSeen(), 1u) << name;
  }
}

TEST(UpgradeTool, InsideTheUpdateAClickAnArrivalAClosingAndASessionEndAreRefused) {
  ToolPc tool(HALVEX_UG_STANDIN);
  tool.WriteUpdateFiles();
  Tup_Form up_Form(tool.facets());
  up_Form.form().Show();
  ASSERT_TRUE(tool.PumpUntil([&] { return up_Form.Be_upgrade().Enabled(); }));
  platform::VirtualPcControl control(*tool.pc);
  platform::VirtualWorkGuards& guards = tool.pc->work_guards();
  bool enabled_during = true;
  size_t awake_during = 0;
  std::optional<std::string> reason_during;
  std::string session_end_answer;
  tool.OnUpdateStep([&](int step) {
    if (step == 2) {
      up_Form.Be_upgradeClick();  // as a click the library's pump would hand to the button
      tool.pc->ui().PostWindowMessage(up_Form.form().Handle(), kUpgradeArrivalMessage, 21, 0);
      EXPECT_EQ(control.Execute("close-form up_Form"), "ok\n");
      session_end_answer = control.Execute("session-end");
    } else if (step == 4) {
      enabled_during = up_Form.Be_upgrade().Enabled();
      awake_during = guards.ThreadsKeepingAwake();
      reason_during = guards.SessionEndReason(up_Form.form().Handle());
    }
  });
  up_Form.Be_upgradeClick();
  EXPECT_EQ(tool.UpdatesSeen(), 1u);
  EXPECT_FALSE(enabled_during) << "the arrival enabled the button inside the update";
  EXPECT_EQ(awake_during, 1u) << "the PC may sleep during the update";
  EXPECT_EQ(reason_during, std::optional<std::string>(notice::kSessionEndReason));
  EXPECT_EQ(session_end_answer,
            "answer form=up_Form result=0 reason=" + platform::ControlValue(notice::kSessionEndReason) +
                "\nend-session ending=0\nok\n");
  EXPECT_TRUE(up_Form.form().Visible()) << "closed in the middle of the write";
  std::vector<std::string> log = up_Form.Memo1().Lines();
  for (const char* line :
       {"click ignored: the update is running", "arrival ignored: the update is running",
        "close refused: the update is running", "session end refused: the update is running"})
    EXPECT_TRUE(Contains(log, line)) << line;
  EXPECT_EQ(up_Form.Result_Label().Text(), "KlyDll_UpdateNorA return 00");
  EXPECT_FALSE(up_Form.Be_upgrade().Enabled());
  EXPECT_EQ(guards.ThreadsKeepingAwake(), 0u) << "held after the update";
  EXPECT_EQ(guards.SessionEndReason(up_Form.form().Handle()), std::nullopt);
  EXPECT_EQ(control.Execute("close-form up_Form"), "ok\n");
  ASSERT_TRUE(tool.PumpUntil([&] { return !up_Form.form().Visible(); })) << "the window closes after it";
}

TEST(UpgradeTool, ACableRemovedHalfWayKeepsTheWindowAndSaysToRunTheUpdateAgain) {
  ToolPc tool(HALVEX_UG_STANDIN);
  tool.WriteUpdateFiles();
  Tup_Form up_Form(tool.facets());
  up_Form.form().Show();
  ASSERT_TRUE(tool.PumpUntil([&] { return up_Form.Be_upgrade().Enabled(); }));
  tool.OnUpdateStep([&](int step) {
    if (step == 7) tool.cable->Unplug(0);  // programming done, verifying not begun
  });
  up_Form.Be_upgradeClick();
  std::vector<std::string> log = up_Form.Memo1().Lines();
  EXPECT_TRUE(Contains(log, "the cable was removed during the update"));
  EXPECT_EQ(log.back(), "KlyDll_UpdateNorA return 04");
  tool.pc->ui().ProcessMessages();
  EXPECT_TRUE(up_Form.form().Visible()) << "the tool vanished";
  EXPECT_EQ(up_Form.Result_Label().Text(), notice::kCut);
  EXPECT_FALSE(up_Form.Be_upgrade().Enabled());
  EXPECT_EQ(up_Form.Be_upgrade().Caption(), "Update");

  // Plugged in again: ready to run it again; the notice stays until then.
  tool.step_hook = nullptr;
  tool.cable->Replug(0);
  ASSERT_TRUE(tool.PumpUntil([&] { return up_Form.Be_upgrade().Enabled(); }));
  EXPECT_EQ(up_Form.Result_Label().Text(), notice::kCut);
  // Removed again before the update ran whole: still the window, still the notice.
  tool.cable->Unplug(0);
  ASSERT_TRUE(tool.PumpUntil([&] { return !up_Form.Be_upgrade().Enabled(); }));
  tool.pc->ui().ProcessMessages();
  EXPECT_TRUE(up_Form.form().Visible());
  EXPECT_EQ(up_Form.Result_Label().Text(), notice::kCut);

  // Run whole, a removal closes the tool as before ("Complete,Please Replug.").
  tool.cable->Replug(0);
  ASSERT_TRUE(tool.PumpUntil([&] { return up_Form.Be_upgrade().Enabled(); }));
  up_Form.Be_upgradeClick();
  EXPECT_EQ(up_Form.Result_Label().Text(), "KlyDll_UpdateNorA return 00");
  tool.cable->Unplug(0);
  ASSERT_TRUE(tool.PumpUntil([&] { return !up_Form.form().Visible(); }));
}

// A library whose device information the test writes, for what the stand-in never says.
class ScriptedLibrary : public platform::LoadedLibrary {
 public:
  // Shared by all instances, since the library functions are plain function pointers and have no
  // object to keep the text in. It stays set until the next assignment, so a test assigns it
  // before each read.
  static std::string& DeviceInfo() {
    static std::string info;
    return info;
  }
  // Offers reading and registration but neither update function, which costs the form two message
  // boxes at its start.
  void* Symbol(const std::string& name) override {
    if (name == kReadDeviceInfoName) return reinterpret_cast<void*>(&ReadDeviceInfo);
    if (name == kRegistryDeviceNotifyName) return reinterpret_cast<void*>(&RegistryDeviceNotify);
    return nullptr;
  }

 private:
  static int ReadDeviceInfo(char* buffer, int size) {
    // The terminating zero needs a byte too: a buffer of 10240 takes at most 10239 characters.
    // Text that does not fit gives -1 and leaves the buffer untouched.
    if (DeviceInfo().size() >= static_cast<size_t>(size)) return -1;
    std::memcpy(buffer, DeviceInfo().c_str(), DeviceInfo().size() + 1);
    return 1;
  }
  // Registers nothing and posts nothing, so no arrival comes; the test starts each read itself
  // with Open_DeviceClick.
  static void RegistryDeviceNotify(void*, unsigned int, unsigned int, unsigned int) {}
};

// Passes everything on to the real process except the loading of libraries, which gives a
// ScriptedLibrary whatever the name. It keeps a reference, so the real process must outlive it.
class ScriptedProcess : public platform::Process {
 public:
  explicit ScriptedProcess(platform::Process& real) : real_(real) {}
  std::string ExecutablePath() override { return real_.ExecutablePath(); }
  std::string LibraryModulePath() override { return real_.LibraryModulePath(); }
  std::string WindowsDirectory() override { return real_.WindowsDirectory(); }
  platform::SystemVersion Version() override { return real_.Version(); }
  void DebugOutput(const std::string& text) override { real_.DebugOutput(text); }
  std::unique_ptr<platform::LoadedLibrary> OpenLibrary(const std::string&, uint32_t*) override {
    return std::make_unique<ScriptedLibrary>();
  }

 private:
  platform::Process& real_;
};

TEST(UpgradeTool, ADeviceIdThatIsNoNumberIsLoggedAndLeavesTheButton) {
  ToolPc tool(nullptr, false);
  ScriptedProcess process(tool.pc->process());
  UpgradePc facets = tool.facets();
  UpgradePc scripted{facets.ui,    facets.ini,   facets.instance, process,
                     facets.files, facets.input, facets.guards};
  Tup_Form up_Form(scripted);
  ScriptedLibrary::DeviceInfo() = "<klydevice0><klydevid>12</klydevid></klydevice0>";
  up_Form.Open_DeviceClick();
  EXPECT_TRUE(up_Form.Be_upgrade().Enabled());
  EXPECT_EQ(up_Form.Memo1().Lines().back(), "klydevid:12");

  up_Form.Be_upgrade().SetEnabled(false);
  ScriptedLibrary::DeviceInfo() = "<klydevice0><klydevid>twelve</klydevid></klydevice0>";
  up_Form.Open_DeviceClick();
  EXPECT_EQ(up_Form.Memo1().Lines().back(), "klydevid:'twelve' is not a valid integer value");
  EXPECT_FALSE(up_Form.Be_upgrade().Enabled()) << "left as it was";

  ScriptedLibrary::DeviceInfo() = std::string(10240, 'x');  // does not fit: -1
  up_Form.Be_upgrade().SetEnabled(true);
  up_Form.Open_DeviceClick();
  EXPECT_FALSE(up_Form.Be_upgrade().Enabled()) << "a failed read disables the button";
  EXPECT_TRUE(tool.MessageBoxTexts().size() == 2u) << "the two update functions are missing, nothing else";
}

TEST(VirtualLibraryLoading, BesideTheProgramThenSystem32AndByBareNameOnly) {
  ToolPc tool(nullptr, false);
  platform::Process& process = tool.pc->process();
  uint32_t error = 0;
  // Neither the program's folder nor System32 holds the library yet, so even a proper bare name
  // fails, with the code for a module not found.
  EXPECT_EQ(process.OpenLibrary("Halvex_UG.dll", &error), nullptr);
  EXPECT_EQ(error, platform::win_error::kModuleNotFound);
  std::filesystem::path system32 = tool.pc->HostPath("C:\\Windows\\System32");
  std::filesystem::create_directories(system32);
  // The copy differs from the requested name in its case, and it lies in System32 alone, so the
  // next load tests both the second folder and the matching of names.
  std::filesystem::copy_file(HALVEX_UG_STANDIN, system32 / "halvex_ug.DLL");
  auto library = process.OpenLibrary("Halvex_UG.dll");
  ASSERT_NE(library, nullptr) << "names match without regard to case, as on Windows";
  EXPECT_NE(library->Symbol("KlyDll_UpdateNorA"), nullptr);
  EXPECT_EQ(library->Symbol("KlyDll_NoSuchFunction"), nullptr);
  // Names with a folder or a drive, and the empty name, are refused as invalid rather than
  // reported as not found, although the library could now be loaded by its bare name.
  for (const char* name :
       {"..\\Halvex_UG.dll", "System32\\Halvex_UG.dll", "C:Halvex_UG.dll", "/tmp/x.so", ""}) {
    // Reset for each name, so a code left by the name before cannot satisfy the check.
    error = 0;
    EXPECT_EQ(process.OpenLibrary(name, &error), nullptr) << name;
    EXPECT_EQ(error, platform::win_error::kInvalidParameter) << name;
  }
}

// At 150 %: the window is its 594 x 309 scaled, centred when it shows, and its artwork drawn for it.
TEST(UpgradeTool, AtAnyDpiTheWindowAndItsArtworkAreScaled) {
  ToolPc tool(nullptr, false, 144);
  Tup_Form up_Form(tool.facets());
  up_Form.form().Show();
  EXPECT_EQ(up_Form.form().GetBounds(), (platform::Bounds{(1920 - 891) / 2, (1080 - 464) / 2, 891, 464}));
  platform::VirtualPcControl control(*tool.pc);
  EXPECT_NE(control.Execute("form up_Form").find("picture name=Image1 text=300x450"), std::string::npos)
      << control.Execute("form up_Form");
  platform::Picture art = UpgradeArtwork(144);
  EXPECT_EQ(art.width, 300);
  EXPECT_EQ(art.height, 450);
  EXPECT_EQ(art.pixels.size(), 300u * 450u);
  // The chip's edge, 60..70 of its 96-DPI units from the left, is 90..105 pixels here.
  EXPECT_EQ(art.pixels[225 * 300 + 90], 0x2B2F36u);
  EXPECT_EQ(art.pixels[225 * 300 + 104], 0x2B2F36u);
  EXPECT_NE(art.pixels[225 * 300 + 105], 0x2B2F36u);
}

}  // namespace
}  // namespace halvex::upgrade
