// The virtual registry file is read back at every start of a PC; whatever it holds must not crash the
// reader, and what it keeps must read back the same after writing it out again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/virtual/pc/registry_file.h"

// Below 10 000 inputs a second by the work itself: two parses and two serialisations, every key line
// rebuilding its whole path, character by character through std::string. A corpus of 140-byte inputs
// took 240 us an input under the sanitizers (25 us without).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace halvex::platform;
  RegistryTree tree;
  ParseRegistry(std::string(reinterpret_cast<const char*>(data), size), &tree);
  std::string written = SerializeRegistry(tree);
  RegistryTree again;
  ParseRegistry(written, &again);
  if (SerializeRegistry(again) != written) std::abort();
  return 0;
}
