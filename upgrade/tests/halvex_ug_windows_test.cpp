// Halvex_UG.exe under Wine with the stand-in library beside it, plugged into a simulated cable served
// in this process: the cable found, an update run with the files of the tool's folder, the tool gone when
// the cable goes; inside the update a click, an arrival, a closing and a session end refused, a cable
// pulled half way told in the window. And the library is never taken from the current folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cable/cable.h"
#include "cable/cable_server.h"
#include "tests/support/windows_process.h"
#include "upgrade/Unit1.h"

namespace {

using halvex::test_support::WindowsPath;
using Tool = halvex::test_support::WindowsProcess;

// The process id keeps runs at the same time apart. The result of CreateDirectoryA is not looked
// at, so a folder left by an earlier process with the same id is used again with its files; the
// tests delete the leftovers that would mislead them.
std::string MakeFolder(const std::string& tag) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "halvex-ug-" + tag + "-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

struct Search {
  DWORD process = 0;
  std::string caption;
  const char* window_class = nullptr;
  HWND found = nullptr;
};

// A top-level window of the process with this caption (and class, when given).
HWND FindTopWindow(DWORD process, const std::string& caption, const char* window_class = nullptr) {
  Search search{process, caption, window_class};
  // The callback captures nothing, as a Windows callback must, so its criteria and its result
  // travel in the Search behind the LPARAM. Returning TRUE goes on to the next window, FALSE stops
  // at the first match.
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* s = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        char text[256] = {};
        GetWindowTextA(window, text, sizeof text);
        char class_name[256] = {};
        GetClassNameA(window, class_name, sizeof class_name);
        if (owner != s->process || s->caption != text) return TRUE;
        if (s->window_class && std::string(s->window_class) != class_name) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindChild(HWND parent, const char* window_class) {
  return FindWindowExA(parent, nullptr, window_class, nullptr);
}

std::string Text(HWND window) {
  char text[1024] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// Polls every 50 ms and checks once more after the last sleep: 20000 ms give 400 sleeps and 401
// checks. The time spent inside `done` is not counted, so the real wait can be longer.
template <typename Done>
bool WaitFor(Done done, int ms = 20000) {
  for (int waited = 0; !done(); waited += 50) {
    if (waited >= ms) return false;
    Sleep(50);
  }
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A child window of this class whose text is `text`.
bool HasChildText(HWND parent, const char* window_class, const std::string& text) {
  for (HWND child = FindWindowExA(parent, nullptr, window_class, nullptr); child;
       child = FindWindowExA(parent, child, window_class, nullptr)) {
    if (Text(child) == text) return true;
  }
  return false;
}

// The tool in a folder of its own with the stand-in, the parameter file and the image, started in
// another folder (as from a shortcut or a command line elsewhere), on the cable of `server`.
struct InstalledTool {
  explicit InstalledTool(const std::string& tag)
      : folder(MakeFolder(tag)),
        elsewhere(MakeFolder(tag + "-elsewhere")),
        program(folder + "\\Halvex_UG.exe") {
    CopyFileA(WindowsPath(HALVEX_UG_PROGRAM).c_str(), program.c_str(), FALSE);
    CopyFileA(WindowsPath(HALVEX_UG_STANDIN).c_str(), (folder + "\\Halvex_UG.dll").c_str(), FALSE);
    std::ofstream(folder + "\\Halvex_UG.dat", std::ios::binary) << std::string(8192, '\0');
    std::ofstream(folder + "\\Halvex_UG.bin", std::ios::binary) << std::string(3000, 'I');
    // What the current folder holds must not be used: a parameter file of the wrong size.
    std::ofstream(elsewhere + "\\Halvex_UG.dat", std::ios::binary) << "wrong";
    DeleteFileA(log_path().c_str());
  }
  std::string log_path() const { return folder + "\\Halvex_UG.standin.log"; }
  std::string log() const { return ReadFile(log_path()); }
  bool Start() { return tool.Start(program, elsewhere); }
  // Waits for the window, whole, and its button enabled by the cable.
  bool Ready() {
    return WaitFor([&] {
             window = FindTopWindow(tool.info().dwProcessId, "Halvex upgrade tool", "HalvexForm");
             return window && IsWindowVisible(window) && (button = FindChild(window, "BUTTON"));
           }) &&
           WaitFor([&] { return IsWindowEnabled(button) != FALSE; });
  }

  std::string folder, elsewhere, program;
  Tool tool;
  HWND window = nullptr, button = nullptr;
};

// A simulated cable served here; the tools started afterwards plug into its first end.
struct ServedCable {
  ServedCable() {
    std::string error;
    started = server.Start(&error);
    if (started) SetEnvironmentVariableA("HALVEX_VIRTUAL_CABLE", server.BoundAddress(0).c_str());
  }
  halvex::cable::Cable cable;
  halvex::cable::CableServer server{cable, {"tcp:127.0.0.1:0", "tcp:127.0.0.1:0"}};
  bool started = false;
};

TEST(HalvexUgProgram, FindsTheCableRunsAnUpdateAndClosesWhenTheCableGoes) {
  ServedCable served;
  ASSERT_TRUE(served.started);
  halvex::cable::CableServer& server = served.server;
  SetEnvironmentVariableA("HALVEX_UG_STANDIN_SCRIPT", nullptr);

  InstalledTool installed("run");
  Tool& tool = installed.tool;
  ASSERT_TRUE(installed.Start());
  // The window exists a moment before its controls, and its button is made enabled and blank before
  // the form sets it up: the form is whole once it shows.
  ASSERT_TRUE(installed.Ready()) << "the cable is never found";
  HWND window = installed.window, button = installed.button;
  EXPECT_EQ(Text(button), "Update");
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 594);
  EXPECT_EQ(client.bottom, 309);

  // Halvex running on this PC (its single-instance mutex): told, and nothing starts.
  HANDLE halvex = CreateMutexA(nullptr, FALSE, "JRVBUSBKVMDATALINK");
  PostMessageA(button, BM_CLICK, 0, 0);
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    return (box = FindTopWindow(tool.info().dwProcessId, "Halvex upgrade tool", "#32770")) &&
           HasChildText(box, "Static", halvex::upgrade::notice::kHalvexRunning);
  })) << "no word of the running Halvex";
  CloseHandle(halvex);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));
  EXPECT_EQ(Count(installed.log(), "KlyDll_UpdateNorA device="), 0u);

  PostMessageA(button, BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return HasChildText(window, "Static", "KlyDll_UpdateNorA return 00"); }))
      << "the update never returns, or its result is not shown";
  EXPECT_FALSE(IsWindowEnabled(button));
  EXPECT_EQ(Text(button), "Check ...");
  std::string log = installed.log();
  EXPECT_NE(log.find("KlyDll_RegistryDeviceNotify arrival=1225 removal=1226 progress=1224"),
            std::string::npos)
      << log;
  // The files of the tool's folder, not of the folder it was started in.
  EXPECT_NE(log.find("KlyDll_UpdateNorA device=1 image=" + installed.folder +
                     "\\Halvex_UG.bin size=8192 parameters_fnv1a=BCC31DC5 image_bytes=3000"),
            std::string::npos)
      << log;

  server.Stop();
  EXPECT_TRUE(tool.Ended(20000)) << "the tool stays after the cable went";
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(tool.info().hProcess, &code);
  EXPECT_EQ(code, 0u);
}

TEST(HalvexUgProgram, InsideTheUpdateTheToolRefusesAndACutUpdateIsToldInTheWindow) {
  ServedCable served;
  ASSERT_TRUE(served.started);
  // At step 2 the messages a user and the system can send; at 7 (programming done) the cable goes.
  SetEnvironmentVariableA("HALVEX_UG_STANDIN_SCRIPT", "2:click,arrival,close,session-end;7:unplug");
  InstalledTool installed("cut");
  ASSERT_TRUE(installed.Start());
  SetEnvironmentVariableA("HALVEX_UG_STANDIN_SCRIPT", nullptr);
  ASSERT_TRUE(installed.Ready()) << "the cable is never found";
  PostMessageA(installed.button, BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] {
    return HasChildText(installed.window, "Static", halvex::upgrade::notice::kCut);
  })) << installed.log();
  std::string log = installed.log();
  EXPECT_EQ(Count(log, "KlyDll_UpdateNorA device="), 1u) << log;
  EXPECT_NE(log.find("session-end answer=0"), std::string::npos) << log;
  EXPECT_NE(log.find("cable gone during the update at step 7"), std::string::npos) << log;
  EXPECT_EQ(log.find("KlyDll_UpdateNorA done"), std::string::npos) << log;
  Sleep(500);  // time for a wrong close or removal to end the tool
  EXPECT_FALSE(installed.tool.Ended(0)) << "the tool vanished";
  EXPECT_TRUE(IsWindowVisible(installed.window));
  EXPECT_FALSE(IsWindowEnabled(installed.button));
  // Once the update is over, the window closes as before.
  PostMessageA(installed.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(installed.tool.Ended(20000));
}

TEST(HalvexUgProgram, NeverLoadsTheLibraryFromTheCurrentFolder) {
  std::string program_folder = MakeFolder("program"), current_folder = MakeFolder("current");
  std::string program = program_folder + "\\Halvex_UG.exe";
  ASSERT_TRUE(CopyFileA(WindowsPath(HALVEX_UG_PROGRAM).c_str(), program.c_str(), FALSE));
  DeleteFileA((program_folder + "\\Halvex_UG.dll").c_str());
  // A planted copy where the user happens to be.
  ASSERT_TRUE(
      CopyFileA(WindowsPath(HALVEX_UG_STANDIN).c_str(), (current_folder + "\\Halvex_UG.dll").c_str(), FALSE));
  Tool tool;
  ASSERT_TRUE(tool.Start(program, current_folder));
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    return (box = FindTopWindow(tool.info().dwProcessId, "Halvex upgrade tool", "#32770")) &&
           FindWindowExA(box, nullptr, "Static", "Could not load upgrade.dll");
  })) << "the planted library was loaded";
  PostMessageA(box, WM_COMMAND, IDOK, 0);
}

}  // namespace
