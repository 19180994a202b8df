// The program Halvex on a virtual PC: the tray program with the device library's instance in the same
// process and on the same PC, so the library's messages reach the program's windows.
#include "platform/platform.h"
#include "tray/Main_program.h"
#include "tray/link_library_instance.h"

int main() {
  using namespace halvex;
  std::unique_ptr<platform::Platform> pc = platform::MakeHostPlatform();
  int exit_code = 0;
  {
    tray::InstanceLinkLibrary library(*pc);
    exit_code = tray::RunHalvex(*pc, library);
  }
  return exit_code;
}
