/*
 * Turns a scripted pointer action into a call of the handler registered for it, and records
 * repaints as a counter plus one pending band of rows. Get copies a handler under the state lock
 * and the copy runs after the lock is released, so a handler may itself set handlers. The band has
 * its own lock, so marking and taking rows does not wait for the state lock.
 */
#include "platform/virtual/pc/virtual_ui_image.h"

#include <algorithm>
#include <utility>

namespace halvex::platform {

void VirtualImage::RepaintRows(int32_t first_row, int32_t count) {
  if (count <= 0) return;
  {
    std::lock_guard lock(band_mutex_);
    // Equal ends mean nothing is pending; merging with {0, 0} would wrongly stretch the band to
    // row 0. Otherwise the band also covers the gap: rows 10 to 14, then 40 and 41, give {10, 42}.
    if (band_.first == band_.second) {
      band_ = {first_row, first_row + count};
    } else {
      band_ = {std::min(band_.first, first_row), std::max(band_.second, first_row + count)};
    }
  }
  repaints_.fetch_add(1);
}

std::pair<int32_t, int32_t> VirtualImage::BandsRepainted() {
  std::lock_guard lock(band_mutex_);
  return std::exchange(band_, {0, 0});
}

void VirtualImage::Perform(const ImageMouseAction& action) {
  using Kind = ImageMouseAction::Kind;
  switch (action.kind) {
    case Kind::kEnter:
      if (auto handler = Get(on_enter_)) handler();
      break;
    case Kind::kLeave:
      if (auto handler = Get(on_leave_)) handler();
      break;
    case Kind::kMove:
      if (auto handler = Get(on_move_)) handler(action.x, action.y);
      break;
    case Kind::kDown:
      ++held_buttons_;
      if (auto handler = Get(on_down_)) handler(action.button, action.x, action.y);
      break;
    case Kind::kUp:
      // A release without a counted press, such as one after kCaptureLost, leaves the count at
      // zero but still reaches the handler.
      if (held_buttons_ > 0) --held_buttons_;
      if (auto handler = Get(on_up_)) handler(action.button, action.x, action.y);
      break;
    case Kind::kCaptureLost:
      if (held_buttons_ == 0) break;  // no press held the capture
      held_buttons_ = 0;
      if (auto handler = Get(on_capture_lost_)) handler();
      break;
    case Kind::kDoubleClick:
      // The whole gesture as the system reports it: the first click, the double click, the second.
      Perform({Kind::kDown, MouseButton::kLeft, action.x, action.y});
      Perform({Kind::kUp, MouseButton::kLeft, action.x, action.y});
      if (auto handler = Get(on_double_click_)) handler();
      Perform({Kind::kDown, MouseButton::kLeft, action.x, action.y});
      Perform({Kind::kUp, MouseButton::kLeft, action.x, action.y});
      break;
  }
}

}  // namespace halvex::platform
