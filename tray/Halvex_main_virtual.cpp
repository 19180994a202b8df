// The program Halvex on a virtual PC: the device library is linked in and runs on the program's own
// PC, so the library's messages reach the program's windows and the cable end has one host.
#include "devlib/include/8317TR.h"
#include "platform/platform.h"
#include "tray/Main_program.h"
#include "tray/link_library_exports.h"

int main() {
  using namespace halvex;
  std::unique_ptr<platform::Platform> pc = platform::MakeHostPlatform();
  int exit_code = 0;
  devlib::AttachToHostPc(*pc);
  {
    tray::ExportedLinkLibrary library;
    exit_code = tray::RunHalvex(*pc, library);
  }
  devlib::DetachFromHostPc();
  return exit_code;
}
