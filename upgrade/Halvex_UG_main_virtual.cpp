// The program Halvex_UG on a virtual PC, served on the PC's control socket like Halvex. Unless
// HALVEX_PC_EXE says otherwise, the tool is "C:\Program Files\Halvex\Halvex_UG.exe", so its upgrade
// library and its files are looked for in that folder.
#include <cstdlib>

#include "platform/platform.h"
#include "upgrade/Unit1.h"

int main() {
  using namespace halvex;
  setenv("HALVEX_PC_EXE", "C:\\Program Files\\Halvex\\Halvex_UG.exe", /*overwrite=*/0);
  std::unique_ptr<platform::Platform> pc = platform::MakeHostPlatform();
  return upgrade::RunHalvexUg(
      {pc->ui(), pc->ini(), pc->instance(), pc->process(), pc->files(), pc->input(), pc->work_guards()});
}
