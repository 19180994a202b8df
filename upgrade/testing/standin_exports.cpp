// The stand-in's four exports, by their plain names.
#include <cstdint>

#include "upgrade/testing/standin_binding.h"

#ifdef _WIN32
// C linkage keeps the names unmangled, so a lookup by plain name finds them.
#define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility exports the symbol even in a build that hides symbols by default.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using halvex::upgrade::testing::BoundStandIn;

STANDIN_EXPORT void KlyDll_RegistryDeviceNotify(void* window, unsigned int arrival, unsigned int removal,
                                                unsigned int progress) {
  if (auto* library = BoundStandIn())
    library->RegistryDeviceNotify(reinterpret_cast<uintptr_t>(window), arrival, removal, progress);
}

// With none bound, -1 is a negative result, on which the tool disables its button.
STANDIN_EXPORT int KlyDll_ReadDeviceInfo(char* buffer, int size) {
  auto* library = BoundStandIn();
  return library ? library->ReadDeviceInfo(buffer, size) : -1;
}

#ifndef HALVEX_STANDIN_WITHOUT_UPDATE
// Defining HALVEX_STANDIN_WITHOUT_UPDATE leaves both update functions out, so the tool's lookup of
// them fails.
STANDIN_EXPORT int KlyDll_UpdateNorA(int device_id, const char* image_path, const char* parameters,
                                     int size) {
  auto* library = BoundStandIn();
  return library ? library->UpdateNorA(device_id, image_path, parameters, size) : -1;
}

STANDIN_EXPORT int KlyDll_UpdateNorW(int device_id, const wchar_t* image_path, const char* parameters,
                                     int size) {
  auto* library = BoundStandIn();
  return library ? library->UpdateNorW(device_id, image_path, parameters, size) : -1;
}
#endif

// For tests only: `hook` runs after each progress step of an update, inside the update's message pump.
STANDIN_EXPORT void HalvexStandIn_SetUpdateStepHook(void (*hook)(int step, uintptr_t window, void* context),
                                                    void* context) {
  if (auto* library = BoundStandIn()) {
    if (!hook) {
      library->SetUpdateStepHook({});
    } else {
      library->SetUpdateStepHook(
          [hook, context](int step, uintptr_t window) { hook(step, window, context); });
    }
  }
}
