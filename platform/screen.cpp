#include "platform/screen.h"

namespace halvex::platform {
namespace {

class NoScreen : public Screen {
 public:
  ScreenSize Size() override { return {}; }
  bool Capture(IndexedImage&) override { return false; }
};

}  // namespace

Screen& AbsentScreen() {
  // Stateless, so one shared instance holds nothing mutable.
  static NoScreen absent;
  return absent;
}

}  // namespace halvex::platform
