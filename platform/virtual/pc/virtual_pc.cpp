/*
 * Reads the settings of a virtual PC and builds the PC from them. Settings travel as key and value
 * text: FromEnvironment takes the root from the environment, then feeds pc.conf and after it the
 * environment overrides through Set, which checks and stores them. The constructor turns the
 * finished configuration into the facets, in an order where each one finds those it refers to
 * already built, and wires hooks, clipboard and cable to the UI and input. After that the
 * accessors just hand out references, while the debug lines are kept apart under their own mutex.
 */
#include "platform/virtual/pc/virtual_pc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/steady_clock.h"
#include "platform/virtual/pc/virtual_cable_plug.h"
#include "platform/virtual/pc/virtual_files.h"
#include "platform/virtual/pc/virtual_paths.h"
#include "platform/virtual/pc/virtual_process.h"

namespace halvex::platform {
namespace {

std::string Trim(const std::string& s) {
  size_t begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  size_t end = s.find_last_not_of(" \t\r\n");
  return s.substr(begin, end - begin + 1);
}

// The %n count must equal the text's length, so trailing text is refused: "1920x1080p" yields
// three values but uses 9 of 10 characters. "1920 x 1080" fails as well, because %c takes the
// blank. The outputs are written on success alone.
bool ParseScreen(const std::string& text, int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  char x = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%n", &w, &x, &h, &used) != 3 ||
      static_cast<size_t>(used) != text.size() || (x != 'x' && x != 'X') || w <= 0 || h <= 0 || w > 32768 ||
      h > 32768) {
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

// "X,Y,W,H;X,Y,W,H...": the primary first, at 0,0; no two overlapping.
bool ParseMonitors(const std::string& text, std::vector<MonitorRect>* monitors) {
  std::vector<MonitorRect> parsed;
  size_t start = 0;
  // The "<=" lets a trailing ';' produce one last empty piece, which fails the scan, so
  // "0,0,800,600;" is refused, as is an empty text.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    std::string one = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    int x = 0, y = 0, w = 0, h = 0, used = 0;
    if (std::sscanf(one.c_str(), "%d , %d , %d , %d%n", &x, &y, &w, &h, &used) != 4 ||
        static_cast<size_t>(used) != one.size() || w <= 0 || h <= 0 || w > 32768 || h > 32768 || x < -32768 ||
        x > 32768 || y < -32768 || y > 32768)
      return false;
    MonitorRect rect{x, y, w, h};
    for (const MonitorRect& other : parsed) {
      // The comparisons are strict, so monitors may share an edge: one starting at x = 1920 fits
      // beside a primary whose right edge is 1920.
      if (rect.left < other.right() && other.left < rect.right() && rect.top < other.bottom() &&
          other.top < rect.bottom())
        return false;
    }
    parsed.push_back(rect);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Callers rely on a first entry at the origin being there: Set copies its size, and the
  // constructor starts the desktop from it.
  if (parsed.empty() || parsed[0].left != 0 || parsed[0].top != 0) return false;
  *monitors = std::move(parsed);
  return true;
}

bool ParseLocale(const std::string& text, uint32_t* locale) {
  char* end = nullptr;
  // Base 0 lets the prefix choose the base: "0x0411" and "1041" are the same locale, while "0411"
  // is read as octal and gives 265.
  unsigned long value = std::strtoul(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || value == 0 || value > 0xFFFFFFFFul) return false;
  *locale = static_cast<uint32_t>(value);
  return true;
}

bool ParseVersion(const std::string& text, SystemVersion* version) {
  unsigned platform = 0, major = 0, minor = 0;
  // The minor number may be left out: "2.10" gives platform 2, major 10, minor 0.
  if (std::sscanf(text.c_str(), "%u.%u.%u", &platform, &major, &minor) < 2) return false;
  *version = SystemVersion{true, platform, major, minor};
  return true;
}

}  // namespace

// A refused value leaves the setting as it was, because the parsers store their result after the
// checks. Repeating a key replaces the earlier value, except for "drive", which adds another
// entry.
bool VirtualPcConfig::Set(const std::string& key, const std::string& value) {
  if (key == "executable") {
    executable_path = value;
  } else if (key == "library") {
    library_path = value;
  } else if (key == "windows_dir") {
    windows_directory = value;
  } else if (key == "version") {
    return ParseVersion(value, &version);
  } else if (key == "screen") {
    return ParseScreen(value, &screen_width, &screen_height);
  } else if (key == "monitors") {
    // The first monitor is the primary, so it also sets the screen size; ParseMonitors does not
    // succeed with an empty list, so index 0 exists.
    if (!ParseMonitors(value, &monitors)) return false;
    screen_width = monitors[0].width;
    screen_height = monitors[0].height;
  } else if (key == "keyboard_layout") {
    // Checked here because the constructor dereferences the layout it looks up without testing it.
    if (!KeyboardLayout::ForKlid(value)) return false;
    keyboard_layout = value;
  } else if (key == "locale") {
    return ParseLocale(value, &locale_id);
  } else if (key == "dpi") {
    // The number checks here and below share a pattern: an end pointer still at the start means no
    // digits were read, and one not at the terminator means trailing text, so "96dpi" fails.
    char* end = nullptr;
    long parsed = std::strtol(value.c_str(), &end, 10);
    // What Windows offers: 100 % to 500 %.
    if (end == value.c_str() || *end != '\0' || parsed < 96 || parsed > 480) return false;
    dpi = static_cast<int32_t>(parsed);
  } else if (key == "debug_echo") {
    // Only "1" switches this on, whereas raw_drive_access below stays on for anything but "0".
    echo_debug_output = value == "1";
  } else if (key == "drive") {
    auto drive = VirtualDriveConfig::Parse(value);
    if (!drive) return false;
    drives.push_back(*drive);
  } else if (key == "system_drive_kib" || key == "system_drive_free_kib") {
    char* end = nullptr;
    unsigned long long kib = std::strtoull(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != '\0') return false;
    (key == "system_drive_kib" ? system_drive_kib : system_drive_free_kib) = kib;
  } else if (key == "timer_resolution_ms") {
    char* end = nullptr;
    double tick = std::strtod(value.c_str(), &end);
    // Written as a negated range so that "nan", which strtod accepts, fails too: both comparisons
    // are false for it.
    if (end == value.c_str() || *end != '\0' || !(tick >= 0 && tick <= 1000)) return false;
    timer_resolution_ms = tick;
  } else if (key == "session") {
    char* end = nullptr;
    unsigned long session_id = std::strtoul(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != '\0' || session_id > 65535) return false;
    session = static_cast<uint32_t>(session_id);
  } else if (key == "modern_standby") {
    modern_standby = value == "1";
  } else if (key == "raw_drive_access") {
    raw_drive_access = value != "0";
  } else if (key == "vanished_drive_error" || key == "vanished_file_error") {
    char* end = nullptr;
    unsigned long error = std::strtoul(value.c_str(), &end, 10);
    // Zero is the Windows code for success, so it cannot stand for a failure.
    if (end == value.c_str() || *end != '\0' || error == 0 || error > 0xFFFF) return false;
    (key == "vanished_drive_error" ? vanished.raw_drive : vanished.file) = static_cast<uint32_t>(error);
  } else if (key == "cable") {
    cable_address = value;
  } else if (key == "cable_letter") {
    if (value.size() != 1) return false;
    cable_letter = value[0];
  } else {
    return false;
  }
  return true;
}

// A missing file yields no lines and leaves the defaults. Lines without '=' are skipped, and a
// setting that Set refuses is passed over without a message.
void VirtualPcConfig::LoadFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The split is at the first '=', so a value may contain further ones.
    Set(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
}

VirtualPcConfig VirtualPcConfig::FromEnvironment() {
  VirtualPcConfig config;
  const char* root = std::getenv("HALVEX_PC_ROOT");
  if (!root || !*root)
    throw std::runtime_error("HALVEX_PC_ROOT is not set: it names the virtual PC's folder");
  config.root = root;
  // The file comes before the environment, so a variable wins over the same key in pc.conf.
  config.LoadFile(config.root / "pc.conf");
  const std::pair<const char*, const char*> overrides[] = {{"HALVEX_PC_EXE", "executable"},
                                                           {"HALVEX_PC_LIBRARY", "library"},
                                                           {"HALVEX_PC_WINDOWS_DIR", "windows_dir"},
                                                           {"HALVEX_PC_VERSION", "version"},
                                                           {"HALVEX_PC_DEBUG_ECHO", "debug_echo"},
                                                           {"HALVEX_VIRTUAL_CABLE", "cable"},
                                                           {"HALVEX_VIRTUAL_CABLE_LETTER", "cable_letter"},
                                                           {"HALVEX_PC_SCREEN", "screen"},
                                                           {"HALVEX_PC_LOCALE", "locale"},
                                                           {"HALVEX_PC_DPI", "dpi"}};
  for (const auto& [variable, key] : overrides) {
    // An unset variable, or a value that Set refuses, leaves what pc.conf or the default gave.
    if (const char* value = std::getenv(variable)) config.Set(key, value);
  }
  return config;
}

// The order of the steps matters: drives and INI files refer to files_, the UI and clipboard to
// clock_, ASPI to drives_, and window messages and work guards to ui_. Destruction runs in reverse
// order of the members in the class, not of this body; ui_ is declared before input_ and
// clipboard_, so the raw UI pointers handed to those two stay valid as long as they exist.
VirtualPc::VirtualPc(VirtualPcConfig config) : config_(std::move(config)) {
  // This overload throws, so a root that cannot be created ends construction here.
  std::filesystem::create_directories(config_.root / "C");
  // Relative paths start from the program's folder. It is fixed here for files_, and HostPath
  // derives the same one from the configuration.
  std::string current_folder = WindowsFolderOf(config_.executable_path);
  std::shared_ptr<DriveRoom> room;
  // DriveRoom is given bytes: 1024 KiB becomes 1048576. With 0 configured, room stays null.
  if (config_.system_drive_free_kib != 0)
    room = std::make_shared<DriveRoom>(config_.system_drive_free_kib * 1024);
  files_ = std::make_unique<VirtualFiles>(
      [root = config_.root, current_folder](const std::string& path) {
        // The backend speaks the long-path form, as the win32 one does past MAX_PATH.
        return MapWindowsPath(root, current_folder, LongPathForm(current_folder, path));
      },
      config_.root, std::move(room));
  // The process facet receives this PC while files_ is the one facet built, so its constructor
  // must not reach for the clock, drives or anything else made below.
  process_ = std::make_unique<VirtualProcess>(*this);
  // The rounding wraps whichever clock is used, so a test's own clock has its waits rounded to
  // ticks too unless the resolution is set to 0.
  clock_ =
      std::make_shared<TickRoundingClock>(config_.clock ? config_.clock : std::make_shared<SteadyClock>(),
                                          TimerTick(config_.timer_resolution_ms));
  // C: holds index 0 from the start. A configured C: overwrites that entry instead of adding a
  // second, and other letters are appended and get their own folder under the root.
  std::vector<VirtualDriveConfig> drives = {{'C', DriveType::kFixed, config_.system_drive_kib, "ATA"}};
  for (const VirtualDriveConfig& drive : config_.drives) {
    if (drive.letter == 'C') {
      drives[0] = drive;
    } else {
      drives.push_back(drive);
      std::filesystem::create_directories(config_.root / std::string(1, drive.letter));
    }
  }
  // Windows 9x and Win32s have no "\\.\X:" volume handles at all.
  const bool nt_family = !config_.version.known || config_.version.platform_id == kWindowsNt;
  // Raw access needs both the setting and the NT family; an unknown version counts as NT. A
  // Windows 9x version therefore has no raw handles even with raw_drive_access left at true.
  drives_ = std::make_unique<VirtualDrives>(*files_, config_.raw_drive_access && nt_family, std::move(drives),
                                            config_.vanished);
  // An end handed over in the configuration takes precedence over an address. The plug's end is
  // stored in the same field, so the steps below need not tell the two cases apart.
  if (!config_.cable && !config_.cable_address.empty()) {
    cable_plug_ = std::make_unique<VirtualCablePlug>(config_.cable_address);
    config_.cable = cable_plug_->end();
  }
  if (config_.cable) drives_->PlugCable(config_.cable, config_.cable_letter);
  // Built for any version, so that aspi() has an object to return; the flag carries whether the PC
  // is Win32s or 9x. Here an unknown version counts as neither.
  aspi_ = std::make_unique<VirtualAspi>(*drives_,
                                        config_.version.known && (config_.version.platform_id == kWin32s ||
                                                                  config_.version.platform_id == kWindows9x),
                                        config_.cable_letter);
  ui_ = std::make_unique<VirtualUi>(*clock_, TimerTick(config_.timer_resolution_ms));
  ui_->SetDpi(config_.dpi);
  window_messages_ = std::make_unique<VirtualWindowMessages>(*ui_);
  work_guards_ = std::make_unique<VirtualWorkGuards>(*ui_);
  registry_ = std::make_unique<VirtualRegistry>(config_.root / "registry.txt", config_.locale_id);
  ini_ = std::make_unique<VirtualIniFiles>(*files_, config_.windows_directory);
  instance_ = std::make_unique<VirtualInstance>(config_.root / "system" / "mutex", config_.locale_id,
                                                config_.restart, config_.await_predecessor, config_.session);
  std::vector<MonitorRect> monitors = config_.monitors;
  // Without configured monitors the screen becomes the single one, so the list has a first entry
  // from here on.
  if (monitors.empty()) monitors.push_back({0, 0, config_.screen_width, config_.screen_height});
  std::vector<Bounds> work_areas;
  for (const MonitorRect& m : monitors) work_areas.push_back({m.left, m.top, m.width, m.height});
  ui_->SetMonitors(std::move(work_areas));
  MonitorRect desktop = monitors[0];
  for (const MonitorRect& m : monitors) {
    // Grows the desktop to the box around the monitors. Both far edges are taken before left and
    // top move, since the new width and height are measured from the moved corner. A 1920x1080
    // primary with a 1280x1024 monitor at -1280,0 gives left -1280, right 1920, width 3200 and
    // height 1080.
    int32_t right = std::max(desktop.right(), m.right()), bottom = std::max(desktop.bottom(), m.bottom());
    desktop.left = std::min(desktop.left, m.left);
    desktop.top = std::min(desktop.top, m.top);
    desktop.width = right - desktop.left;
    desktop.height = bottom - desktop.top;
  }
  // The primary's size comes first, then the origin and size of the whole desktop; the origin is
  // negative when a monitor lies left of or above the primary.
  ScreenMetrics screen{monitors[0].width, monitors[0].height, desktop.left,
                       desktop.top,       desktop.width,      desktop.height};
  // The layout lookup must succeed: Set guarantees that for pc.conf, but code that fills in
  // keyboard_layout directly has to use a known KLID.
  input_ =
      std::make_unique<VirtualInput>(screen, monitors, *KeyboardLayout::ForKlid(config_.keyboard_layout));
  // Hook procedures run on the program's UI thread, as they do on the installing thread on Windows.
  input_->hooks().SetRunner(
      [ui = ui_.get()](std::function<void()> step, uint32_t timeout_ms) {
        // The hook machinery waits for the step, but no longer than timeout_ms, so a busy UI
        // thread cannot hold up input for good. The UI's results are translated to the hooks' own
        // type to keep the two classes independent.
        switch (ui->SynchronizeWithin(std::move(step), timeout_ms)) {
          case UiTaskQueue::CallResult::kDone:
            return VirtualInputHooks::RunResult::kDone;
          case UiTaskQueue::CallResult::kRefused:
            return VirtualInputHooks::RunResult::kRefused;
          case UiTaskQueue::CallResult::kTimedOut:
            break;
        }
        return VirtualInputHooks::RunResult::kTimedOut;
      },
      [ui = ui_.get()] { return ui->IsUiThread(); });
  // The cable's keyboard and mouse functions are this PC's hardware input.
  if (config_.cable) config_.cable->SetInputSink(input_->CableSink());
  clipboard_ = std::make_unique<VirtualClipboard>(*clock_);
  clipboard_->SetUiPoster(
      [ui = ui_.get()](std::function<void()> task) { return ui->PostTask(std::move(task)); });
  // The framebuffer has the size of the configured screen, not of the desktop box computed above.
  screen_ = std::make_unique<VirtualScreen>(config_.screen_width, config_.screen_height);
  // The program's and the Windows folder exist on every PC.
  std::filesystem::create_directories(HostPath(current_folder));
  std::filesystem::create_directories(HostPath(config_.windows_directory));
  // And the Desktop the registry names, where received files land.
  if (auto shell_folders = registry_->OpenKey(
          RegistryRoot::kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
          false, nullptr)) {
    std::string desktop;
    std::filesystem::path host;
    // A missing value or a path that maps to no host file skips this step, and the error code
    // absorbs a failed creation, so a PC can start without its Desktop folder.
    if (shell_folders->ReadUnicodeString("Desktop", &desktop) && !(host = HostPath(desktop)).empty()) {
      std::error_code ec;
      std::filesystem::create_directories(host, ec);
    }
  }
}

// Defined here because the header merely declares VirtualFiles, VirtualProcess and
// VirtualCablePlug, and unique_ptr needs their full definitions to delete them.
VirtualPc::~VirtualPc() = default;

Files& VirtualPc::files() {
  return *files_;
}
Process& VirtualPc::process() {
  return *process_;
}
Clock& VirtualPc::clock() {
  return *clock_;
}
Drives& VirtualPc::drives() {
  return *drives_;
}
VirtualUi& VirtualPc::ui() {
  return *ui_;
}
VirtualRegistry& VirtualPc::registry() {
  return *registry_;
}
VirtualIniFiles& VirtualPc::ini() {
  return *ini_;
}
VirtualInstance& VirtualPc::instance() {
  return *instance_;
}
VirtualInput& VirtualPc::input() {
  return *input_;
}
VirtualClipboard& VirtualPc::clipboard() {
  return *clipboard_;
}
VirtualScreen& VirtualPc::screen() {
  return *screen_;
}
WindowMessages& VirtualPc::window_messages() {
  return *window_messages_;
}
VirtualWorkGuards& VirtualPc::work_guards() {
  return *work_guards_;
}
VirtualAspi& VirtualPc::aspi() {
  return *aspi_;
}

// Uses the same mapping as files_, so a test looking at the host disk finds what a program wrote
// through the facet. Nothing is created, and the returned path need not exist.
std::filesystem::path VirtualPc::HostPath(const std::string& windows_path) const {
  const std::string current_folder = WindowsFolderOf(config_.executable_path);
  return MapWindowsPath(config_.root, current_folder, LongPathForm(current_folder, windows_path));
}

// Returns a copy made under the lock, so the caller can go through it while other threads keep
// recording.
std::vector<std::string> VirtualPc::DebugLines() const {
  std::lock_guard lock(debug_mutex_);
  return debug_lines_;
}

void VirtualPc::ClearDebugLines() {
  std::lock_guard lock(debug_mutex_);
  debug_lines_.clear();
}

// Storing and echoing happen under one lock, so echoed lines appear in the stored order. No line
// break is added; the text has to bring its own.
void VirtualPc::RecordDebugLine(const std::string& text) {
  std::lock_guard lock(debug_mutex_);
  debug_lines_.push_back(text);
  if (config_.echo_debug_output) std::fprintf(stderr, "[debug] %s", text.c_str());
}

}  // namespace halvex::platform
