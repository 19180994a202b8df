// Halvex_on_cable: a test flavour of the Windows tray program, never shipped or installed. Everything a
// user sees and touches is the real Windows PC (windows, tray, input, screen, clipboard, registry,
// files); the drives and the Windows 9x SCSI layer are those of a virtual PC whose cable end is
// halvex-cable over TCP, because Wine answers no SCSI pass-through. The device library runs in this
// process on the same PC. The keyboard and mouse reports that arrive at the cable end are this PC's real
// input (cable_input_win32.h). Environment: HALVEX_PC_ROOT (the virtual PC's folder for the cable's
// drive letters) and HALVEX_VIRTUAL_CABLE=tcp:127.0.0.1:PORT.
#include <memory>

#include "platform/platform.h"
#include "platform/virtual/pc/virtual_cable_plug.h"
#include "platform/virtual/pc/virtual_pc.h"
#include "platform/win32/win32_platform.h"
#include "tests/link_library_instance.h"
#include "tests/windows_on_cable/cable_input_win32.h"
#include "tray/Main_program.h"

namespace halvex::platform {
namespace {

// Plugs the cable end in here rather than inside the virtual PC, so its reports can be led elsewhere.
VirtualPcConfig PlugIn(VirtualPcConfig config, std::unique_ptr<VirtualCablePlug>* plug) {
  if (!config.cable && !config.cable_address.empty()) {
    *plug = std::make_unique<VirtualCablePlug>(config.cable_address);
    config.cable = (*plug)->end();
  }
  return config;
}

class CableAttachedWin32Pc : public Platform {
 public:
  CableAttachedWin32Pc() : cable_side_(PlugIn(VirtualPcConfig::FromEnvironment(), &plug_)) {
    // After the virtual PC, which would take the reports as its own input.
    if (plug_) plug_->end()->SetInputSink(reports_.Sink());
  }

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
  Screen& screen() override { return real_.screen(); }
  WindowMessages& window_messages() override { return real_.window_messages(); }
  WorkGuards& work_guards() override { return real_.work_guards(); }

 private:
  CableReportsAsWin32Input reports_;
  Win32Platform real_;
  std::unique_ptr<VirtualCablePlug> plug_;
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
