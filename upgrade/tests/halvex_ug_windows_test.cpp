// Halvex_UG.exe under Wine with the stand-in library beside it, plugged into a simulated cable served
// in this process: the cable found, an update run, the tool gone when the cable goes. And the library
// is never taken from the current folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cable/cable.h"
#include "cable/cable_server.h"

namespace {

// A Unix path such as /build/a.exe becomes Z:\build\a.exe, since Wine shows the Unix root as drive
// Z:. A path that does not start with a slash keeps its start and has just its slashes turned; an
// empty one comes back empty.
std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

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

struct Tool {
  PROCESS_INFORMATION info{};
  bool started = false;
  bool Start(const std::string& program, const std::string& current_folder) {
    // The program goes in by the command line alone, so the quotes keep a path with spaces in one
    // piece.
    std::string command = "\"" + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             current_folder.c_str(), &startup, &info) != 0;
    return started;
  }
  // Runs also when an ASSERT leaves the test early, so no tool stays behind. The wait of 0 ms just
  // asks whether the process has ended; one still running is ended with code 1, which differs from
  // the 0 of a normal close.
  ~Tool() {
    if (!started) return;
    if (WaitForSingleObject(info.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  bool Ended(DWORD ms) { return WaitForSingleObject(info.hProcess, ms) == WAIT_OBJECT_0; }
};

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

TEST(HalvexUgProgram, FindsTheCableRunsAnUpdateAndClosesWhenTheCableGoes) {
  halvex::cable::Cable cable;
  // Port 0 lets the system choose a free port; BoundAddress gives the one chosen, so it can be
  // asked for only after Start.
  halvex::cable::CableServer server(cable, {"tcp:127.0.0.1:0", "tcp:127.0.0.1:0"});
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  // Must be set before the tool starts: the child gets a copy of the environment as it is at that
  // moment.
  SetEnvironmentVariableA("HALVEX_VIRTUAL_CABLE", server.BoundAddress(0).c_str());

  std::string folder = MakeFolder("run");
  std::string program = folder + "\\Halvex_UG.exe";
  ASSERT_TRUE(CopyFileA(WindowsPath(HALVEX_UG_PROGRAM).c_str(), program.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(WindowsPath(HALVEX_UG_STANDIN).c_str(), (folder + "\\Halvex_UG.dll").c_str(), FALSE));
  std::ofstream(folder + "\\Halvex_UG.dat", std::ios::binary) << std::string(8192, '\0');
  DeleteFileA((folder + "\\Halvex_UG.standin.log").c_str());

  Tool tool;
  ASSERT_TRUE(tool.Start(program, folder));
  HWND window = nullptr, button = nullptr;
  // The window exists a moment before its controls, and its button is made enabled and blank before
  // the form sets it up: the form is whole once it shows.
  ASSERT_TRUE(WaitFor([&] {
    // The class is needed beside the caption: the tool's message boxes carry the same caption but
    // have the dialog class #32770.
    window = FindTopWindow(tool.info.dwProcessId, "Halvex upgrade tool", "HalvexForm");
    return window && IsWindowVisible(window) && (button = FindChild(window, "BUTTON"));
  }));
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(button) != FALSE; })) << "the cable is never found";
  EXPECT_EQ(Text(button), "Update");
  RECT client{};
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 594);
  EXPECT_EQ(client.bottom, 309);

  // Posted rather than sent, so the test is not held until the tool has handled the click.
  PostMessageA(button, BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(button) == FALSE; })) << "the update never returns";
  EXPECT_EQ(Text(button), "Check ...");
  std::string log = ReadFile(folder + "\\Halvex_UG.standin.log");
  EXPECT_NE(log.find("KlyDll_RegistryDeviceNotify arrival=1225 removal=1226 progress=1224"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("KlyDll_UpdateNorA device=1 image=.\\Halvex_UG.bin size=8192 parameters_fnv1a="),
            std::string::npos)
      << log;

  server.Stop();
  EXPECT_TRUE(tool.Ended(20000)) << "the tool stays after the cable went";
  // Starts as STILL_ACTIVE so that a failed query cannot pass for exit code 0.
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(tool.info.hProcess, &code);
  EXPECT_EQ(code, 0u);
}

TEST(HalvexUgProgram, NeverLoadsTheLibraryFromTheCurrentFolder) {
  std::string program_folder = MakeFolder("program"), current_folder = MakeFolder("current");
  std::string program = program_folder + "\\Halvex_UG.exe";
  ASSERT_TRUE(CopyFileA(WindowsPath(HALVEX_UG_PROGRAM).c_str(), program.c_str(), FALSE));
  // The folder may be a reused one; a library left beside the program would be loaded and the
  // expected message would not come.
  DeleteFileA((program_folder + "\\Halvex_UG.dll").c_str());
  // A planted copy where the user happens to be.
  ASSERT_TRUE(
      CopyFileA(WindowsPath(HALVEX_UG_STANDIN).c_str(), (current_folder + "\\Halvex_UG.dll").c_str(), FALSE));
  Tool tool;
  ASSERT_TRUE(tool.Start(program, current_folder));
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    // The box and its text are looked for in the same poll, because the dialog can be found before
    // its text control exists.
    return (box = FindTopWindow(tool.info.dwProcessId, "Halvex upgrade tool", "#32770")) &&
           FindWindowExA(box, nullptr, "Static", "Could not load upgrade.dll");
  })) << "the planted library was loaded";
  // Answers the box as its OK button would; if the tool is still running afterwards, the
  // destructor of Tool ends it.
  PostMessageA(box, WM_COMMAND, IDOK, 0);
}

}  // namespace
