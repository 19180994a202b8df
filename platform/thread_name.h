// Names the calling thread for debuggers and profilers (the name a thread list or `top -H` shows).
// Names longer than 15 characters are cut on Linux. Failures are ignored: a name is only a label.
#pragma once

namespace halvex::platform {

void NameThisThread(const char* name);

}  // namespace halvex::platform
