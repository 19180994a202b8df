// The control commands of the virtual PC's screen and of the viewer: set-screen, fill-screen,
// screen-image, pip-image, pip-pixel, palette, form-mouse, form-wheel, resize-form (README.md lists them).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace halvex::platform {

class VirtualPc;

struct ScreenCommandAnswer {
  std::string lines;
  std::string error;  // empty: ok
};

// Runs the command when it is one of these; empty otherwise.
std::optional<ScreenCommandAnswer> RunScreenCommand(VirtualPc& pc, const std::string& name,
                                                    const std::vector<std::string>& args);
// Their names, blank-separated, for help.
const char* ScreenCommandNames();

}  // namespace halvex::platform
