// Image1's artwork, drawn in code: the cable's chip with its USB plug and an arrow for new firmware.
#pragma once

#include "platform/ui.h"

namespace halvex::upgrade {

// Its size in 96-DPI units.
inline constexpr int32_t kArtworkWidth = 200;
inline constexpr int32_t kArtworkHeight = 300;

// Drawn for `dpi`, at the artwork's size scaled to it.
platform::Picture UpgradeArtwork(int32_t dpi);

}  // namespace halvex::upgrade
