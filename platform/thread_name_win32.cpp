// Thread names on Windows: SetThreadDescription, looked up at run time since older systems lack it.
#include <windows.h>

#include <string>

#include "platform/thread_name.h"

namespace halvex::platform {

void NameThisThread(const char* name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (!set) return;
  std::wstring wide(name, name + std::char_traits<char>::length(name));  // the names are ASCII
  set(GetCurrentThread(), wide.c_str());
}

}  // namespace halvex::platform
