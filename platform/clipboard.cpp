#include "platform/clipboard.h"

namespace halvex::platform {

bool OpenWithRetry(Clock& clock, const std::function<bool()>& open) {
  const uint64_t start = clock.NowMs();
  while (!open()) {
    if (clock.NowMs() - start >= kClipboardOpenWaitMs) return false;
    clock.Sleep(kClipboardOpenRetryMs);
  }
  return true;
}

}  // namespace halvex::platform
