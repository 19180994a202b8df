// The program Halvex: the tray program on the PC this process runs on, bound to the loaded 8317TR.
#include "platform/platform.h"
#include "tray/Main_program.h"
#include "tray/link_library_exports.h"

int main() {
  using namespace halvex;
  std::unique_ptr<platform::Platform> pc = platform::MakeHostPlatform();
  tray::ExportedLinkLibrary library;
  return tray::RunHalvex(*pc, library);
}
