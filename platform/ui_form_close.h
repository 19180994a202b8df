// A form's Close as both UI backends run it: its close handler, then hiding. A Close reached from inside
// the handler (a handler whose steps close the same form again) does nothing, so the handler runs once
// per close.
#pragma once

#include <functional>

namespace halvex::platform {

class FormClose {
 public:
  // UI thread only.
  void Run(const std::function<void()>& on_close, const std::function<void()>& hide) {
    if (closing_) return;
    closing_ = true;
    struct Reopen {
      bool& closing;
      ~Reopen() { closing = false; }
    } reopen{closing_};
    if (on_close) on_close();
    hide();
  }

 private:
  bool closing_ = false;
};

}  // namespace halvex::platform
