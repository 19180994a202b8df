// The host platform of the shipped programs: the real Windows PC, one object per facet.
#include "platform/win32/win32_platform.h"

#include "platform/win32/win32_aspi.h"
#include "platform/win32/win32_clipboard.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_drives.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_ini.h"
#include "platform/win32/win32_input.h"
#include "platform/win32/win32_instance.h"
#include "platform/win32/win32_process.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_screen.h"
#include "platform/win32/win32_ui.h"
#include "platform/win32/win32_window_messages.h"
#include "platform/win32/win32_work_guards.h"

namespace halvex::platform {

Win32Platform::Win32Platform()
    : files_(std::make_unique<Win32Files>()),
      process_(std::make_unique<Win32Process>()),
      clock_(std::make_unique<Win32Clock>()),
      drives_(std::make_unique<Win32Drives>()),
      registry_(std::make_unique<Win32Registry>()),
      ini_(std::make_unique<Win32IniFiles>()),
      instance_(std::make_unique<Win32Instance>()),
      input_(std::make_unique<Win32Input>()),
      clipboard_(std::make_unique<Win32Clipboard>(*clock_)),
      aspi_(std::make_unique<Win32Aspi>()),
      screen_(std::make_unique<Win32Screen>()),
      window_messages_(std::make_unique<Win32WindowMessages>()),
      work_guards_(std::make_unique<Win32WorkGuards>()) {}
Win32Platform::~Win32Platform() = default;

Aspi& Win32Platform::aspi() {
  return *aspi_;
}
Screen& Win32Platform::screen() {
  return *screen_;
}

Files& Win32Platform::files() {
  return *files_;
}
Process& Win32Platform::process() {
  return *process_;
}
Clock& Win32Platform::clock() {
  return *clock_;
}
Drives& Win32Platform::drives() {
  return *drives_;
}
Ui& Win32Platform::ui() {
  std::call_once(ui_made_, [this] { ui_ = std::make_unique<Win32Ui>(); });
  return *ui_;
}
Registry& Win32Platform::registry() {
  return *registry_;
}
IniFiles& Win32Platform::ini() {
  return *ini_;
}
Instance& Win32Platform::instance() {
  return *instance_;
}
Input& Win32Platform::input() {
  return *input_;
}
Clipboard& Win32Platform::clipboard() {
  return *clipboard_;
}

WindowMessages& Win32Platform::window_messages() {
  return *window_messages_;
}
WorkGuards& Win32Platform::work_guards() {
  return *work_guards_;
}

std::unique_ptr<Platform> MakeHostPlatform() {
  return std::make_unique<Win32Platform>();
}

}  // namespace halvex::platform
