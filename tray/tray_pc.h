// The facets of the PC the tray program runs on, handed to the main form as one bundle.
#pragma once

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/ini.h"
#include "platform/input.h"
#include "platform/instance.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace halvex::tray {

struct TrayPc {
  platform::Ui& ui;
  platform::Registry& registry;
  platform::IniFiles& ini;
  platform::Instance& instance;
  platform::Input& input;
  platform::Clipboard& clipboard;
  platform::Drives& drives;
  platform::Process& process;
  platform::Clock& clock;
};

}  // namespace halvex::tray
