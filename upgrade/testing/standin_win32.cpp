// The stand-in as Halvex_UG.dll on Windows. Wine has no cable, so the stand-in plugs into a simulated
// one: the cable end at HALVEX_VIRTUAL_CABLE (tcp:127.0.0.1:PORT, see the virtual cable protocol), its
// units at HALVEX_VIRTUAL_CABLE_LETTER (default E) and after. The cable is there while that connection
// is; the stand-in tries to connect at each poll while it is not. Posts are PostMessage; the log goes
// to "Halvex_UG.standin.log" beside the DLL and to the debug output.
// HALVEX_UG_STANDIN_SCRIPT names what happens inside an update's message pump, for tests:
// "STEP:ACTION,ACTION;STEP:..." with the actions click (the button's click notice, as a click the
// button let through would send), arrival (the arrival message), close (the window's close message),
// session-end (the session-end query, its answer logged) and unplug (the cable goes for good).
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/virtual/cable/socket_cable_endpoint.h"
#include "upgrade/testing/standin_binding.h"

namespace halvex::upgrade::testing {
namespace {

class SimulatedCablePlug {
 public:
  SimulatedCablePlug() {
    const char* address = std::getenv("HALVEX_VIRTUAL_CABLE");
    const char* letter = std::getenv("HALVEX_VIRTUAL_CABLE_LETTER");
    if (address) address_ = address;
    if (letter && *letter)
      first_letter_ = static_cast<char>(std::toupper(static_cast<unsigned char>(*letter)));
  }
  std::optional<std::string> Find() {
    std::lock_guard lock(mutex_);
    if (address_.empty() || unplugged_) return std::nullopt;
    if (!end_ || !end_->Connected()) {
      end_ = std::make_unique<platform::SocketCableEndpoint>(address_);
      if (!end_->Connect()) return std::nullopt;
    }
    std::string letters;
    for (size_t unit = 0; unit < end_->Describe().size(); ++unit)
      letters += static_cast<char>(first_letter_ + unit);
    if (letters.empty()) return std::nullopt;
    return letters;
  }
  void Unplug() {
    std::lock_guard lock(mutex_);
    unplugged_ = true;
    end_.reset();
  }

 private:
  std::mutex mutex_;
  bool unplugged_ = false;
  std::string address_;
  char first_letter_ = 'E';
  std::unique_ptr<platform::SocketCableEndpoint> end_;
};

std::string LogPath(HMODULE module) {
  char path[MAX_PATH * 2] = {};
  DWORD length = GetModuleFileNameA(module, path, sizeof path);
  std::string folder(path, length);
  size_t slash = folder.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : folder.substr(0, slash + 1)) + "Halvex_UG.standin.log";
}

std::map<int, std::vector<std::string>> ParseScript(const char* script) {
  std::map<int, std::vector<std::string>> actions;
  std::stringstream steps(script ? script : "");
  std::string step;
  while (std::getline(steps, step, ';')) {
    size_t colon = step.find(':');
    if (colon == std::string::npos) continue;
    std::stringstream names(step.substr(colon + 1));
    std::string name;
    int number = std::atoi(step.substr(0, colon).c_str());
    while (std::getline(names, name, ',')) actions[number].push_back(name);
  }
  return actions;
}

struct BoundStandInLibrary;
void Act(BoundStandInLibrary& binding, const std::string& action, HWND window);

struct BoundStandInLibrary {
  SimulatedCablePlug plug;
  std::string log_path;
  std::mutex log_mutex;
  std::unique_ptr<StandInUpgradeLibrary> library;
};

// The one place the stand-in meets the process: made at the first call (threads are not started
// under the loader lock), left to the system at process exit like 8317TR.dll.
HMODULE this_module = nullptr;
std::once_flag made;
BoundStandInLibrary* bound = nullptr;

void Make() {
  auto* binding = new BoundStandInLibrary;
  binding->log_path = LogPath(this_module);
  binding->library = std::make_unique<StandInUpgradeLibrary>(StandInHost{
      [binding] { return binding->plug.Find(); },
      [](uintptr_t window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
        PostMessageA(reinterpret_cast<HWND>(window), message, wparam, lparam);
      },
      [] {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
          if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));  // for the caller's own loop
            return;
          }
          TranslateMessage(&message);
          DispatchMessageA(&message);
        }
      },
      [binding](const std::string& line) {
        std::lock_guard lock(binding->log_mutex);
        std::ofstream(binding->log_path, std::ios::app) << line << "\n";
        OutputDebugStringA(("Halvex_UG stand-in: " + line + "\n").c_str());
      },
      [](const std::string& path) -> std::optional<std::string> {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
      },
  });
  auto script = ParseScript(std::getenv("HALVEX_UG_STANDIN_SCRIPT"));
  if (!script.empty()) {
    binding->library->SetUpdateStepHook([binding, script](int step, uintptr_t window) {
      auto found = script.find(step);
      if (found == script.end()) return;
      for (const std::string& action : found->second) Act(*binding, action, reinterpret_cast<HWND>(window));
    });
  }
  bound = binding;
}

void Act(BoundStandInLibrary& binding, const std::string& action, HWND window) {
  auto log = [&](const std::string& line) {
    std::lock_guard lock(binding.log_mutex);
    std::ofstream(binding.log_path, std::ios::app) << line << "\n";
  };
  log("script: " + action);
  if (action == "click") {
    HWND button = FindWindowExA(window, nullptr, "BUTTON", nullptr);
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  } else if (action == "arrival") {
    PostMessageA(window, 1225, 21, 0);
  } else if (action == "close") {
    PostMessageA(window, WM_CLOSE, 0, 0);
  } else if (action == "session-end") {
    DWORD_PTR answer = 1;
    SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, 0, SMTO_BLOCK, 5000, &answer);
    log("session-end answer=" + std::to_string(answer));
  } else if (action == "unplug") {
    binding.plug.Unplug();
  }
}

}  // namespace

StandInUpgradeLibrary* BoundStandIn() {
  std::call_once(made, Make);
  return bound->library.get();
}

}  // namespace halvex::upgrade::testing

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(module);
    halvex::upgrade::testing::this_module = module;
    // Pinned: the watcher thread must never outlive the code it runs.
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&DllMain), &pinned);
  }
  return TRUE;
}
