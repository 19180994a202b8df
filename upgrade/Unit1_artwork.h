// Image1's artwork, drawn in code: the cable's chip with its USB plug and an arrow for new firmware.
#pragma once

#include "platform/ui.h"

namespace halvex::upgrade {

inline constexpr int32_t kArtworkWidth = 200;
inline constexpr int32_t kArtworkHeight = 300;

platform::Picture UpgradeArtwork();

}  // namespace halvex::upgrade
