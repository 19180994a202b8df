// The stand-in as Halvex_UG.dll on Windows. Wine has no cable, so the stand-in plugs into a simulated
// one: the cable end at HALVEX_VIRTUAL_CABLE (tcp:127.0.0.1:PORT, see the virtual cable protocol), its
// units at HALVEX_VIRTUAL_CABLE_LETTER (default E) and after. The cable is there while that connection
// is; the stand-in tries to connect at each poll while it is not. Posts are PostMessage; the log goes
// to "Halvex_UG.standin.log" beside the DLL and to the debug output.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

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
    if (address_.empty()) return std::nullopt;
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

 private:
  std::mutex mutex_;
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
  });
  bound = binding;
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
