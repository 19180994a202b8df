/*
 * Replays a scripted pointer action by calling the handlers the program has set, on the thread
 * that calls Perform. Each handler is copied under the state lock and runs after its release, so
 * it may use controls that take the same lock; an unset handler is skipped.
 */
#include "platform/virtual/pc/virtual_ui_image.h"

namespace halvex::platform {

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
      if (auto handler = Get(on_down_)) handler(action.button, action.x, action.y);
      break;
    case Kind::kUp:
      if (auto handler = Get(on_up_)) handler(action.button, action.x, action.y);
      break;
    case Kind::kDoubleClick:
      // The whole gesture as the system reports it: the first click, the double click, the second.
      Perform({Kind::kDown, MouseButton::kLeft, action.x, action.y});
      // Handlers are fetched anew at each step, so a change made by one applies within the same
      // gesture.
      Perform({Kind::kUp, MouseButton::kLeft, action.x, action.y});
      if (auto handler = Get(on_double_click_)) handler();
      Perform({Kind::kDown, MouseButton::kLeft, action.x, action.y});
      Perform({Kind::kUp, MouseButton::kLeft, action.x, action.y});
      break;
  }
}

}  // namespace halvex::platform
