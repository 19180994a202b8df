// Thread names on Linux: pthread_setname_np, at most 15 characters.
#include <pthread.h>

#include <string>

#include "platform/thread_name.h"

namespace halvex::platform {

void NameThisThread(const char* name) {
  std::string cut = std::string(name).substr(0, 15);
  pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace halvex::platform
