// One PC as the programs see it: the facets of the system interface.
// The win32 backend is the real Windows PC; the virtual backend is a scriptable PC under a folder.
#pragma once

#include <memory>

#include "platform/aspi.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/input.h"
#include "platform/instance.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/ui.h"
#include "platform/window_messages.h"
#include "platform/work_guards.h"

namespace halvex::platform {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual Files& files() = 0;
  virtual Process& process() = 0;
  virtual Clock& clock() = 0;
  virtual Drives& drives() = 0;
  virtual Ui& ui() = 0;
  virtual Registry& registry() = 0;
  virtual IniFiles& ini() = 0;
  virtual Instance& instance() = 0;
  virtual Input& input() = 0;
  virtual Clipboard& clipboard() = 0;
  virtual WindowMessages& window_messages() = 0;
  virtual WorkGuards& work_guards() = 0;
  // The Windows 9x SCSI layer (on other systems it loads nothing). No default, as for the screen: a PC
  // put together from others' facets that forgot it would find no Windows 9x cable.
  virtual Aspi& aspi() = 0;
  // The primary screen's pixels. No default: a PC put together from several others' facets that forgot
  // this one would stream an empty 0 x 0 screen to its peer, with nothing failing.
  virtual Screen& screen() = 0;
};

// The PC this process runs on: the real system on Windows; on Linux the virtual PC named by
// HALVEX_PC_ROOT (see README).
std::unique_ptr<Platform> MakeHostPlatform();

}  // namespace halvex::platform
