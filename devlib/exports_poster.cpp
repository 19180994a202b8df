#include "devlib/exports_poster.h"

namespace halvex::devlib {

// Until the PC's ui facet offers message posting, notifications of the bound instance go nowhere.
PostMessageFn MakeHostPoster(platform::Platform&) {
  return {};
}

}  // namespace halvex::devlib
