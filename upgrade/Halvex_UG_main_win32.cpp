// The program Halvex_UG.exe: the upgrade tool on the Windows PC it runs on.
#include "platform/platform.h"
#include "upgrade/Unit1.h"

int main() {
  using namespace halvex;
  std::unique_ptr<platform::Platform> pc = platform::MakeHostPlatform();
  return upgrade::RunHalvexUg(
      {pc->ui(), pc->ini(), pc->instance(), pc->process(), pc->files(), pc->input(), pc->work_guards()});
}
