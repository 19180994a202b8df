// Process attach and detach of 8317TR.dll. Both run under the loader lock, where no thread may be
// waited for: a thread that ends needs that lock itself. So the library pins itself in memory at
// attach: it is never unloaded before the process ends, and detach only comes at process exit,
// when the system has ended the watcher and the workers already; detach then waits for nothing and
// leaves the objects (and the locks the watcher used) to the system.
#include <windows.h>

#include "devlib/exports_process.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH: {
      DisableThreadLibraryCalls(module);
      HMODULE pinned = nullptr;
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&DllMain), &pinned);
      halvex::devlib::AttachProcess();  // creates the watcher thread; it starts once the lock is free
      break;
    }
    case DLL_PROCESS_DETACH:
      // Pinned, so this is process exit (reserved non-null). Were the pin refused, an unload would
      // still find the watcher running in this module: waiting is not allowed here either.
      (void)reserved;
      halvex::devlib::DetachProcess(/*process_exiting=*/true);
      break;
    default:
      break;
  }
  return TRUE;
}
