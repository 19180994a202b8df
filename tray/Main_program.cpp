#include "tray/Main_program.h"

#include <exception>

#include "tray/Main.h"

namespace halvex::tray {

int RunHalvex(platform::Platform& pc, LinkLibrary& library, const std::function<void(TKVMForm&)>& on_created,
              const std::function<void(TKVMForm&)>& on_ended) {
  // A restarted instance first lets the old one end, so it does not lose the single-instance test to
  // its own predecessor.
  pc.instance().AwaitPredecessor(kRestartWaitMs);
  bool already_existed = pc.instance().MutexExists(kInstanceMutexName);
  std::unique_ptr<platform::NamedMutex> mutex;
  // Two instances starting together: the one that did not create the name ends as well.
  if (!already_existed) {
    uint32_t error = 0;
    mutex = pc.instance().CreateNamedMutex(kInstanceMutexName, &already_existed, &error);
    // Another user's mutex that this one may not open exists all the same.
    if (!mutex && error == platform::win_error::kAccessDenied) already_existed = true;
  }
  if (already_existed) {
    pc.ui().ShowMessageBox(kAlreadyRunningText, "Halvex",
                           platform::message_box::kOk | platform::message_box::kIconInformation);
    return 0;
  }

  int exit_code = 0;
  std::unique_ptr<TKVMForm> form;
  try {
    form = std::make_unique<TKVMForm>(pc, library);
    form->FormCreate();
    if (on_created) on_created(*form);
    exit_code = pc.ui().Run();
  } catch (const std::exception& e) {
    pc.ui().ShowMessageBox(e.what(), "Halvex",
                           platform::message_box::kOk | platform::message_box::kIconError);
    exit_code = 1;
  }
  // The UI takes no more steps before the threads are joined (the form's destructor joins them): a
  // worker waiting in Synchronize is released, whichever way the loop ended.
  pc.ui().Quit(exit_code);
  if (form && on_ended) on_ended(*form);
  form.reset();
  return exit_code;
}

}  // namespace halvex::tray
