// Halvex_on_cable: a test flavour of the Windows tray program, never shipped or installed. Everything a
// user sees and touches is the real Windows PC (windows, tray, input, screen, clipboard, registry,
// files); the drives and the Windows 9x SCSI layer are those of a virtual PC whose cable end is
// halvex-cable over TCP, because Wine answers no SCSI pass-through. The device library runs in this
// process on the same PC. Environment: HALVEX_PC_ROOT (the virtual PC's folder for the cable's drive
// letters) and HALVEX_VIRTUAL_CABLE=tcp:127.0.0.1:PORT.
#include <memory>

#include "platform/platform.h"
#include "platform/virtual/pc/virtual_pc.h"
#include "platform/win32/win32_platform.h"
#include "tray/Main_program.h"
#include "tests/link_library_instance.h"

namespace halvex::platform {
namespace {

class CableAttachedWin32Pc : public Platform {
 public:
  CableAttachedWin32Pc() : cable_side_(VirtualPcConfig::FromEnvironment()) {}

  Files& files() override { return real_.files(); }
  Process& process() override { return real_.process(); }
  Clock& clock() override { return real_.clock(); }
  Drives& drives() override { return cable_side_.drives(); }
  Ui& ui() override { return real_.ui(); }
  Registry& registry() override { return real_.registry(); }
  IniFiles& ini() override { return real_.ini(); }
  Instance& instance() override { return real_.instance(); }
  Input& input() override { return real_.input(); }
  Clipboard& clipboard() override { return real_.clipboard(); }
  Aspi& aspi() override { return cable_side_.aspi(); }
  WindowMessages& window_messages() override { return real_.window_messages(); }

 private:
  Win32Platform real_;
  VirtualPc cable_side_;
};

}  // namespace
}  // namespace halvex::platform

int main() {
  using namespace halvex;
  platform::CableAttachedWin32Pc pc;
  int exit_code = 0;
  {
    tray::InstanceLinkLibrary library(pc);
    exit_code = tray::RunHalvex(pc, library);
  }
  return exit_code;
}
