// The form resource of TKVMForm (the hidden main form that doubles as the About window) and the
// tray's image list: where each component sits, how the window looks, which picture each shows.
// The pictures are resources of Halvex.exe (tray/Halvex.rc, drawn in tray/art/).
#pragma once

#include <array>

#include "platform/ui.h"

namespace halvex::tray::kvm_form {

inline constexpr const char* kName = "KVMForm";
inline constexpr const char* kCaption = "About Halvex";

// Client 494 x 308, a single fixed border, centred, Tahoma of 11 pixels, double-buffered.
inline platform::FormStyle Style() {
  return {494, 308, platform::FormBorder::kSingle, true, "Tahoma", 11, true};
}

struct Component {
  const char* name;
  platform::Bounds bounds;
};
// L1 .. L6 in pairs on three rows. Each is as wide as the room up to its right-hand neighbour, which
// holds "FW Core" and the query's "0x%02x" in the form's font.
inline constexpr std::array<Component, 6> kLabels = {{{"L1", {18, 70, 50, 13}},
                                                      {"L2", {70, 70, 50, 13}},
                                                      {"L3", {18, 86, 50, 13}},
                                                      {"L4", {70, 86, 50, 13}},
                                                      {"L5", {18, 102, 50, 13}},
                                                      {"L6", {70, 102, 50, 13}}}};
inline constexpr const char* kLabelText = "FW Core";
inline constexpr Component kImage1 = {"Image1", {8, 8, 200, 45}};
inline constexpr Component kImage2 = {"Image2", {218, 8, 264, 296}};
inline constexpr Component kGetFW = {"GetFW", {133, 70, 75, 45}};
inline constexpr const char* kGetFWCaption = "Info";

// Resource names (tray/Halvex.rc).
inline constexpr const char* kImage1Picture = "KVMFORM_IMAGE1";
inline constexpr const char* kImage2Picture = "KVMFORM_IMAGE2";
inline constexpr const char* kGetFWGlyph = "KVMFORM_GETFW";
inline constexpr const char* kTrayImageList = "TRAYIMAGELIST";

// The About window's two sizes (outer width x height): the upper left part, and the whole form.
inline constexpr int32_t kSmallWidth = 220, kSmallHeight = 160;
inline constexpr int32_t kFullWidth = 500, kFullHeight = 340;

}  // namespace halvex::tray::kvm_form

namespace halvex::tray::menu_image {
// The pictures of the menu items, indices into the tray's image list. The tray states 0..4 and 6 are
// the tray icon indices; 5 is not a state of its own and shows the loudspeaker of "Switch Audio".
inline constexpr int kSwitchKvm = 1;    // the connector of "cable ready"
inline constexpr int kSwitchAudio = 5;  // a loudspeaker
inline constexpr int kKvmPip = 2;       // picture in picture
inline constexpr int kKmSwitch = 4;     // the pointer of keyboard/mouse sharing
inline constexpr int kNone = -1;        // "Exit"
}  // namespace halvex::tray::menu_image
