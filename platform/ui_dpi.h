// The UI facet's DPI arithmetic, shared by both backends and the programs: sizes written for 96 DPI
// scaled to a window's DPI, and a window place kept on a monitor.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/ui.h"

namespace halvex::platform {

// The DPI the forms' sizes are written for (100 %).
inline constexpr int32_t kBaseDpi = 96;
// A DPI change message (WM_DPICHANGED): the new DPI in wparam's low 16 bits; on Windows lparam points
// at the suggested outer rectangle.
namespace window_message {
inline constexpr uint32_t kDpiChanged = 0x02E0;
}

// `value` in 96-DPI units at `dpi`, rounded to the nearest pixel as MulDiv rounds (halves away from 0).
constexpr int32_t ScaleForDpi(int32_t value, int32_t dpi) {
  if (dpi <= 0) dpi = kBaseDpi;
  int64_t product = int64_t{value} * dpi;
  int64_t half = kBaseDpi / 2;
  return static_cast<int32_t>(product >= 0 ? (product + half) / kBaseDpi : -((-product + half) / kBaseDpi));
}

constexpr Bounds ScaleForDpi(const Bounds& bounds, int32_t dpi) {
  return {ScaleForDpi(bounds.left, dpi), ScaleForDpi(bounds.top, dpi), ScaleForDpi(bounds.width, dpi),
          ScaleForDpi(bounds.height, dpi)};
}

// `window` moved onto the monitor nearest to it when no part of it lies on any of `monitors` (their
// work areas); a window larger than that monitor keeps its size and its top-left corner on it. With
// no monitors, or a window already (partly) on one, `window` is returned as it is.
inline Bounds KeptOnMonitor(const Bounds& window, const std::vector<Bounds>& monitors) {
  auto overlaps = [&window](const Bounds& m) {
    return window.left < m.left + m.width && m.left < window.left + window.width &&
           window.top < m.top + m.height && m.top < window.top + window.height;
  };
  if (monitors.empty() || std::any_of(monitors.begin(), monitors.end(), overlaps)) return window;
  // The distance between the window's rectangle and a monitor's, as MonitorFromRect measures it.
  auto gap = [&window](const Bounds& m) {
    int64_t dx = std::max<int64_t>(
        {0, int64_t{m.left} - (window.left + window.width), int64_t{window.left} - (m.left + m.width)});
    int64_t dy = std::max<int64_t>(
        {0, int64_t{m.top} - (window.top + window.height), int64_t{window.top} - (m.top + m.height)});
    return dx * dx + dy * dy;
  };
  const Bounds& nearest = *std::min_element(
      monitors.begin(), monitors.end(), [&](const Bounds& a, const Bounds& b) { return gap(a) < gap(b); });
  Bounds kept = window;
  kept.left = std::max(nearest.left, std::min(window.left, nearest.left + nearest.width - window.width));
  kept.top = std::max(nearest.top, std::min(window.top, nearest.top + nearest.height - window.height));
  return kept;
}

}  // namespace halvex::platform
