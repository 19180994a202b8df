// The four functions of the upgrade library Halvex_UG.dll, which lies outside this system: what the tool
// passes to them and expects back. The library posts its messages to the window registered with
// KlyDll_RegistryDeviceNotify: arrival (wParam 21) and removal (wParam 20) of the cable, and the progress
// of an update (wParam = progress code or value).
#pragma once

#include <cstdint>

namespace halvex::upgrade {

extern "C" {
using ReadDeviceInfoFn = int (*)(char* buffer, int size);
using RegistryDeviceNotifyFn = void (*)(void* window, unsigned int arrival_message,
                                        unsigned int removal_message, unsigned int progress_message);
// The A entry point keeps taking a code-page path, as its callers pass one; the W one takes any path.
using UpdateNorAFn = int (*)(int device_id, const char* image_path, const char* parameters, int size);
using UpdateNorWFn = int (*)(int device_id, const wchar_t* image_path, const char* parameters, int size);
}

inline constexpr const char* kUpgradeLibraryName = "Halvex_UG.dll";
inline constexpr const char* kReadDeviceInfoName = "KlyDll_ReadDeviceInfo";
inline constexpr const char* kRegistryDeviceNotifyName = "KlyDll_RegistryDeviceNotify";
inline constexpr const char* kUpdateNorAName = "KlyDll_UpdateNorA";
inline constexpr const char* kUpdateNorWName = "KlyDll_UpdateNorW";

// The messages the tool registers.
inline constexpr uint32_t kUpgradeProgressMessage = 1224;
inline constexpr uint32_t kUpgradeArrivalMessage = 1225;
inline constexpr uint32_t kUpgradeRemovalMessage = 1226;

// Progress codes in the first parameter of the progress message; other values are progress within
// the current phase, kFullProgress meaning 100 %.
inline constexpr int32_t kProgrammingBegins = 102;
inline constexpr int32_t kVerifyingBegins = 201;
inline constexpr int32_t kPhaseEnded = 200;
inline constexpr int32_t kFullProgress = 6553700;

inline constexpr int kDeviceInfoBufferSize = 10240;
inline constexpr int kParameterBlockSize = 8192;
// Both in the tool's own folder, as the library is: an image picked up from whatever folder the tool
// was started in could be another cable's.
inline constexpr const char* kParameterFile = "Halvex_UG.dat";
inline constexpr const char* kImageFile = "Halvex_UG.bin";

}  // namespace halvex::upgrade
