// A PC made of another PC's facets: each call goes to `inner`, and a test or a fuzz target overrides
// the facets it replaces (a faster clock, files in memory).
#pragma once

#include "platform/platform.h"

namespace halvex::platform::testing {

class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}
  Files& files() override { return inner_.files(); }
  Process& process() override { return inner_.process(); }
  Clock& clock() override { return inner_.clock(); }
  Drives& drives() override { return inner_.drives(); }
  Ui& ui() override { return inner_.ui(); }
  Registry& registry() override { return inner_.registry(); }
  IniFiles& ini() override { return inner_.ini(); }
  Instance& instance() override { return inner_.instance(); }
  Input& input() override { return inner_.input(); }
  Clipboard& clipboard() override { return inner_.clipboard(); }
  WindowMessages& window_messages() override { return inner_.window_messages(); }
  WorkGuards& work_guards() override { return inner_.work_guards(); }
  Aspi& aspi() override { return inner_.aspi(); }
  Screen& screen() override { return inner_.screen(); }

 private:
  Platform& inner_;
};

}  // namespace halvex::platform::testing
