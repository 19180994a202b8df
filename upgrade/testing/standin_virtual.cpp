// The stand-in on the virtual PC: the loader hands it the PC at attach. The cable is what the PC's
// drives show of it: a removable disk of the cable's size (129 to 4095 KiB), with the CD-ROM unit
// that follows it. Posts go to the PC's windows; the log is the PC's debug output.
#include <memory>

#include "platform/platform.h"
#include "upgrade/testing/standin_binding.h"

namespace halvex::upgrade::testing {
namespace {

std::optional<std::string> FindCable(platform::Drives& drives) {
  uint32_t mask = drives.LogicalDriveMask();
  std::string letters;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if (!(mask & (1u << (letter - 'A')))) continue;
    platform::DriveType type = drives.TypeOf(letter);
    uint64_t bytes = 0;
    if (type == platform::DriveType::kRemovable && drives.TotalBytes(letter, &bytes) && bytes / 1024 >= 129 &&
        bytes / 1024 <= 4095) {
      letters += letter;
    } else if (type == platform::DriveType::kCdrom && !letters.empty() && letters.back() == letter - 1) {
      letters += letter;
    }
  }
  if (letters.empty()) return std::nullopt;
  return letters;
}

// The one place the stand-in meets the process: set at attach, cleared at detach.
StandInUpgradeLibrary* bound = nullptr;

}  // namespace

StandInUpgradeLibrary* BoundStandIn() {
  return bound;
}

}  // namespace halvex::upgrade::testing

extern "C" __attribute__((visibility("default"))) void HalvexVirtualModuleAttach(
    halvex::platform::Platform* pc) {
  using namespace halvex::upgrade::testing;
  if (bound || !pc) return;
  bound = new StandInUpgradeLibrary(StandInHost{
      [pc] { return FindCable(pc->drives()); },
      [pc](uintptr_t window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
        pc->ui().PostWindowMessage(window, message, wparam, lparam);
      },
      [pc] { pc->ui().ProcessMessages(); },
      [pc](const std::string& line) { pc->process().DebugOutput("Halvex_UG stand-in: " + line + "\n"); },
      [pc](const std::string& path) -> std::optional<std::string> {
        // Read here: the stand-in links none of the platform's code, only its interfaces.
        auto file = pc->files().Open(path, halvex::platform::OpenMode::kReadExisting);
        std::string content(file ? file->Size() : 0, '\0');
        size_t got = 0;
        if (!file || !file->ReadAt(0, content.data(), content.size(), &got) || got != content.size())
          return std::nullopt;
        return content;
      },
  });
}

extern "C" __attribute__((visibility("default"))) void HalvexVirtualModuleDetach() {
  using namespace halvex::upgrade::testing;
  delete bound;
  bound = nullptr;
}
