// The real Windows PC.
#pragma once

#include <memory>
#include <mutex>

#include "platform/platform.h"

namespace halvex::platform {

class Win32Files;
class Win32Process;
class Win32Clock;
class Win32Drives;
class Win32Ui;
class Win32Registry;
class Win32IniFiles;
class Win32Instance;
class Win32Input;
class Win32Clipboard;
class Win32Aspi;
class Win32Screen;
class Win32WindowMessages;
class Win32WorkGuards;

class Win32Platform : public Platform {
 public:
  Win32Platform();
  ~Win32Platform() override;
  Files& files() override;
  Process& process() override;
  Clock& clock() override;
  Drives& drives() override;
  // The UI thread is the thread that first asks for the ui facet (its windows belong to that thread).
  Ui& ui() override;
  Registry& registry() override;
  IniFiles& ini() override;
  Instance& instance() override;
  Input& input() override;
  Clipboard& clipboard() override;
  WindowMessages& window_messages() override;
  WorkGuards& work_guards() override;
  Aspi& aspi() override;
  Screen& screen() override;

 private:
  std::unique_ptr<Win32Files> files_;
  std::unique_ptr<Win32Process> process_;
  std::unique_ptr<Win32Clock> clock_;
  std::unique_ptr<Win32Drives> drives_;
  std::once_flag ui_made_;
  std::unique_ptr<Win32Ui> ui_;
  std::unique_ptr<Win32Registry> registry_;
  std::unique_ptr<Win32IniFiles> ini_;
  std::unique_ptr<Win32Instance> instance_;
  std::unique_ptr<Win32Input> input_;
  std::unique_ptr<Win32Clipboard> clipboard_;
  std::unique_ptr<Win32Aspi> aspi_;
  std::unique_ptr<Win32Screen> screen_;
  std::unique_ptr<Win32WindowMessages> window_messages_;
  std::unique_ptr<Win32WorkGuards> work_guards_;
};

}  // namespace halvex::platform
