// The virtual registry file is read back at every start of a PC; whatever it holds must not crash the
// reader, and what it keeps must read back the same after writing it out again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/virtual/pc/registry_file.h"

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
