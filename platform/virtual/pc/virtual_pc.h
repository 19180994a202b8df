// The virtual PC: a scriptable stand-in for one Windows PC, kept under a root folder.
// Covers: files (drive letters map to <root>/<letter>), process identity, debug output, clock, drives
// (C:, configured plain drives, the units of a plugged-in cable end), a headless window system (ui), the
// registry (kept in <root>/registry.txt), INI files, named mutexes (lock files under <root>/system/mutex),
// input with a cursor and key states, the clipboard, and a screen (an RGB framebuffer). Several virtual PCs
// can live side by side in one process; each owns all of its state.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/virtual/cable/cable_endpoint.h"
#include "platform/virtual/pc/virtual_aspi.h"
#include "platform/virtual/pc/virtual_clipboard.h"
#include "platform/virtual/pc/virtual_drives.h"
#include "platform/virtual/pc/virtual_ini.h"
#include "platform/virtual/pc/virtual_input.h"
#include "platform/virtual/pc/virtual_instance.h"
#include "platform/virtual/pc/virtual_registry.h"
#include "platform/virtual/pc/virtual_screen.h"
#include "platform/virtual/pc/virtual_timer_tick.h"
#include "platform/virtual/pc/virtual_ui.h"
#include "platform/virtual/pc/virtual_window_messages.h"
#include "platform/virtual/pc/virtual_work_guards.h"

namespace halvex::platform {

class VirtualCablePlug;

struct VirtualPcConfig {
  std::filesystem::path root;
  std::string executable_path = "C:\\Program Files\\Halvex\\Halvex.exe";
  std::string library_path = "C:\\Program Files\\Halvex\\8317TR.dll";
  std::string windows_directory = "C:\\Windows";
  SystemVersion version{true, kWindowsNt, 10, 0};
  // Debug output lines are also echoed to standard error when set.
  bool echo_debug_output = false;
  // Drives besides the fixed system drive C: (of system_drive_kib).
  std::vector<VirtualDriveConfig> drives;
  uint64_t system_drive_kib = 64ull * 1024 * 1024;
  // The free space of C: at start, used up by the files the PC's programs write; 0: what the host's
  // own disk has free.
  uint64_t system_drive_free_kib = 0;
  // Whether "\\.\X:" may be opened; false models an account without raw drive access.
  bool raw_drive_access = true;
  // The errors handles of an unplugged cable answer from then on.
  VanishedErrors vanished;
  // The cable end plugged in at start: an in-process end, or else the socket address of one (then
  // the PC reconnects every second while the cable is not there).
  std::shared_ptr<CableEndpoint> cable;
  std::string cable_address;
  char cable_letter = 'E';
  // The primary screen, in pixels; without `monitors` also the whole desktop.
  int32_t screen_width = 1920;
  int32_t screen_height = 1080;
  // The monitors, the primary first (at 0,0, of the screen's size); empty: the primary alone.
  std::vector<MonitorRect> monitors;
  // The keyboard layout's KLID (KeyboardLayout).
  std::string keyboard_layout = KeyboardLayout::kUs;
  uint32_t locale_id = 0x0409;
  // The screen's DPI, which the forms are scaled by (96 is 100 %, 144 is 150 %).
  int32_t dpi = 96;
  // What RestartSelf does besides counting the request; unset, nothing (in-process tests watch the
  // count). The host platform sets it to re-execute the program.
  std::function<bool()> restart;
  // What AwaitPredecessor does; unset, nothing.
  std::function<void(uint32_t timeout_ms)> await_predecessor;
  // Every wait and time reading of the PC; unset, real time. Tests and fuzzers set a clock that does
  // not sleep, or one that runs faster.
  std::shared_ptr<Clock> clock;
  // The system timer's tick (pc.conf "timer_resolution_ms"): Sleep and window timers last whole ticks
  // of it (15.6 ms on Windows 10 and later); 0 lets a Sleep last what was asked, as under Wine.
  double timer_resolution_ms = TimerTick::kWindows10Ms;
  // The logon session the programs run in (pc.conf "session"); named objects are per session unless
  // "Global\". Two PCs on one root with different sessions are two users of one machine.
  uint32_t session = 1;
  // A Modern Standby PC (pc.conf "modern_standby = 1"): its suspend and resume reach only the windows
  // registered for them; otherwise every top-level window gets the power broadcast.
  bool modern_standby = false;

  // Settings from <root>/pc.conf ("key = value" lines), then from the environment:
  // HALVEX_PC_ROOT (required), HALVEX_PC_EXE, HALVEX_PC_LIBRARY, HALVEX_PC_WINDOWS_DIR,
  // HALVEX_PC_VERSION ("platform.major.minor", e.g. "2.10.0" or "1.4.10"), HALVEX_PC_DEBUG_ECHO=1,
  // HALVEX_VIRTUAL_CABLE (cable address), HALVEX_VIRTUAL_CABLE_LETTER. pc.conf also takes
  // "drive = F removable 16384 Kingston" lines, "system_drive_kib", "system_drive_free_kib",
  // "raw_drive_access = 0", "vanished_drive_error" / "vanished_file_error" (Windows error numbers),
  // "timer_resolution_ms", "session" and "modern_standby".
  // HALVEX_PC_SCREEN ("1920x1080"), HALVEX_PC_LOCALE (a locale id, "0x0411"), HALVEX_PC_DPI ("144").
  // "monitors = 0,0,1920,1080;1920,0,1280,1024" (X,Y,W,H each, the primary first, at 0,0; it sets the
  // screen) and "keyboard_layout = 0000040C" (a KLID).
  static VirtualPcConfig FromEnvironment();
  // Applies one setting by its pc.conf key; false for an unknown key or a bad value.
  bool Set(const std::string& key, const std::string& value);
  void LoadFile(const std::filesystem::path& file);
};

class VirtualFiles;
class VirtualProcess;
class VirtualClock;

class VirtualPc : public Platform {
 public:
  explicit VirtualPc(VirtualPcConfig config);
  ~VirtualPc() override;

  Files& files() override;
  Process& process() override;
  Clock& clock() override;
  Drives& drives() override;
  VirtualDrives& virtual_drives() { return *drives_; }
  VirtualUi& ui() override;
  VirtualRegistry& registry() override;
  VirtualIniFiles& ini() override;
  VirtualInstance& instance() override;
  VirtualInput& input() override;
  VirtualClipboard& clipboard() override;
  VirtualScreen& screen() override;
  WindowMessages& window_messages() override;
  VirtualWorkGuards& work_guards() override;
  // Installed when the PC reports the Windows 9x family (or Win32s).
  VirtualAspi& aspi() override;

  const VirtualPcConfig& config() const { return config_; }
  // Host path of a Windows-style path on this PC; empty when the path names no file.
  std::filesystem::path HostPath(const std::string& windows_path) const;
  // Every debug output line so far, in order.
  std::vector<std::string> DebugLines() const;
  // Forgets the lines so far (a fuzzer that runs the PC for millions of inputs).
  void ClearDebugLines();

 private:
  friend class VirtualProcess;
  void RecordDebugLine(const std::string& text);

  VirtualPcConfig config_;
  std::unique_ptr<VirtualFiles> files_;
  std::unique_ptr<VirtualProcess> process_;
  std::shared_ptr<Clock> clock_;
  std::unique_ptr<VirtualDrives> drives_;
  std::unique_ptr<VirtualCablePlug> cable_plug_;  // with a cable address: connects and reconnects
  std::unique_ptr<VirtualUi> ui_;
  std::unique_ptr<VirtualRegistry> registry_;
  std::unique_ptr<VirtualIniFiles> ini_;
  std::unique_ptr<VirtualInstance> instance_;
  std::unique_ptr<VirtualInput> input_;
  std::unique_ptr<VirtualClipboard> clipboard_;
  std::unique_ptr<VirtualScreen> screen_;
  std::unique_ptr<VirtualAspi> aspi_;
  std::unique_ptr<VirtualWindowMessages> window_messages_;
  std::unique_ptr<VirtualWorkGuards> work_guards_;
  mutable std::mutex debug_mutex_;
  std::vector<std::string> debug_lines_;
};

}  // namespace halvex::platform
