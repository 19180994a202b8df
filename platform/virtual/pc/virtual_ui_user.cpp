// The virtual PC's scripted user: clicks on the tray, its menu and buttons, closing a form, drops,
// pointer actions on an image, the wheel and a drag of a form's frame. Each is queued for the UI thread
// like real input, and its target's state when it is handled decides, as the system decides.
#include "platform/virtual/pc/virtual_ui.h"
#include "platform/virtual/pc/virtual_ui_form.h"
#include "platform/virtual/pc/virtual_ui_tray.h"

namespace halvex::platform {

// Returns false at once when there is no tray icon or no item of that name. Otherwise the result
// is that of the post: true does not tell that a handler ran.
bool VirtualUi::ClickMenuItem(const std::string& name) {
  {
    std::lock_guard lock(state_mutex_);
    VirtualTrayIcon* tray = FirstTray();
    if (!tray || !tray->FindLocked(name)) return false;
  }
  // Looked up again when handled: the item's state then decides, as for a real click.
  return tasks_.Post([this, name] {
    std::function<void()> on_click;
    {
      std::lock_guard lock(state_mutex_);
      VirtualTrayIcon* tray = FirstTray();
      MenuItemState* item = tray ? tray->FindLocked(name) : nullptr;
      if (item) on_click = item->ClickableHandlerLocked();
    }
    // Called with the lock released, since handlers may use tray methods that take it.
    if (on_click) on_click();
  });
}

// Needs only that an icon exists. A click on one that is hidden or out of the shell is still
// queued, but ClickHandlerLocked then gives an empty handler and nothing runs.
bool VirtualUi::ClickTray() {
  {
    std::lock_guard lock(state_mutex_);
    if (!FirstTray()) return false;
  }
  return tasks_.Post([this] {
    std::function<void()> on_click;
    {
      std::lock_guard lock(state_mutex_);
      if (VirtualTrayIcon* tray = FirstTray()) on_click = tray->ClickHandlerLocked(false);
    }
    if (on_click) on_click();
  });
}

// Queues three separate tasks, which run on_click, on_double_click and on_click in that order.
// Each looks at the icon afresh, so if the first click's handler hides it, the other two do
// nothing. A failed post stops the chain and gives false.
bool VirtualUi::DoubleClickTray() {
  {
    std::lock_guard lock(state_mutex_);
    if (!FirstTray()) return false;
  }
  // As Windows reports it: the first button-up (a click), the double click, the second button-up.
  return ClickTray() && tasks_.Post([this] {
    std::function<void()> on_double_click;
    {
      std::lock_guard lock(state_mutex_);
      if (VirtualTrayIcon* tray = FirstTray()) on_double_click = tray->ClickHandlerLocked(true);
    }
    if (on_double_click) on_double_click();
  }) && ClickTray();
}

// The form and button must exist now, and both are looked up by name again in the task, so a form
// destroyed in between makes the click do nothing.
bool VirtualUi::ClickButton(const std::string& form_name, const std::string& button) {
  {
    std::lock_guard lock(state_mutex_);
    VirtualForm* form = FormByName(form_name);
    if (!form || !form->HasButtonLocked(button)) return false;
  }
  return tasks_.Post([this, form_name, button] {
    std::function<void()> on_click;
    {
      std::lock_guard lock(state_mutex_);
      VirtualForm* form = FormByName(form_name);
      if (form) on_click = form->ButtonClickLocked(button);
    }
    if (on_click) on_click();
  });
}

// Goes the way of a posted window message: Dispatch offers kClose to the form's message handler
// first and calls Close only if that does not handle it.
bool VirtualUi::CloseForm(const std::string& form_name) {
  WindowHandle handle = 0;
  {
    std::lock_guard lock(state_mutex_);
    VirtualForm* form = FormByName(form_name);
    if (!form) return false;
    handle = form->Handle();
  }
  // The handle was copied out above because PostWindowMessage takes the state lock itself.
  return PostWindowMessage(handle, window_message::kClose, 0, 0);
}

bool VirtualUi::DropFiles(const std::string& form_name, const std::vector<std::string>& paths) {
  {
    std::lock_guard lock(state_mutex_);
    VirtualForm* form = FormByName(form_name);
    // A form that accepts no drops refuses here, before anything is queued. The task fetches the
    // handler again, as it may have been replaced or removed by then.
    if (!form || !form->DropHandlerLocked()) return false;
  }
  return tasks_.Post([this, form_name, paths] {
    FilesDroppedHandler on_drop;
    {
      std::lock_guard lock(state_mutex_);
      if (VirtualForm* form = FormByName(form_name)) on_drop = form->DropHandlerLocked();
    }
    if (on_drop) on_drop(paths);
  });
}

bool VirtualUi::MouseOnImage(const std::string& form_name, const std::string& image,
                             const ImageMouseAction& action) {
  {
    std::lock_guard lock(state_mutex_);
    VirtualForm* form = FormByName(form_name);
    if (!form || !form->FindImageLocked(image)) return false;
  }
  return tasks_.Post([this, form_name, image, action] {
    VirtualImage* target = nullptr;
    {
      std::lock_guard lock(state_mutex_);
      VirtualForm* form = FormByName(form_name);
      target = form ? form->FindImageLocked(image) : nullptr;
    }
    // Perform must run without the state lock, because it takes that lock to fetch each handler.
    if (target) target->Perform(action);
  });
}

// Unlike DropFiles, this asks only for the form: without a wheel handler the call can still return
// true, and the task does nothing.
bool VirtualUi::WheelOnForm(const std::string& form_name, bool away) {
  {
    std::lock_guard lock(state_mutex_);
    if (!FormByName(form_name)) return false;
  }
  return tasks_.Post([this, form_name, away] {
    std::function<void(bool)> on_wheel;
    {
      std::lock_guard lock(state_mutex_);
      if (VirtualForm* form = FormByName(form_name)) on_wheel = form->WheelHandlerLocked();
    }
    if (on_wheel) on_wheel(away);
  });
}

bool VirtualUi::ResizeForm(const std::string& form_name, int32_t width, int32_t height) {
  {
    std::lock_guard lock(state_mutex_);
    if (!FormByName(form_name)) return false;
  }
  return tasks_.Post([this, form_name, width, height] {
    VirtualForm* form = nullptr;
    {
      std::lock_guard lock(state_mutex_);
      form = FormByName(form_name);
    }
    if (!form) return;
    // Read when the task runs, so a move handled earlier is kept. A form at left 10, top 20
    // resized to 300 by 200 gets {10, 20, 300, 200}.
    Bounds bounds = form->GetBounds();
    form->SetBounds({bounds.left, bounds.top, width, height});
  });
}

}  // namespace halvex::platform
