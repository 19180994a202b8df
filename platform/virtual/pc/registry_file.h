// The virtual PC's registry as a tree, and its file <root>/registry.txt, written like a .reg export:
//   Halvex virtual registry 1
//   [HKEY_CURRENT_USER\SOFTWARE\Halvex]
//   "CopyRight"="Morvane"
//   "Mode"=dword:00000002
//   "Blob"=hex:01,ff
//   "Other"=hex(7):41,00,00
// Strings escape '"' and '\' with a backslash and control bytes as \xHH; key names percent-encode
// control bytes and '%'. Reading skips lines it cannot make sense of: a damaged file loses those lines,
// never the rest.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace halvex::platform {

struct RegistryTreeKey {
  std::string name;                                                 // as created
  std::vector<std::pair<std::string, RegistryValue>> values;        // creation order
  std::map<std::string, std::unique_ptr<RegistryTreeKey>> subkeys;  // by lower-case name

  RegistryValue* FindValue(const std::string& value_name);
  void SetValue(const std::string& value_name, RegistryValue value);
  bool DeleteValue(const std::string& value_name);
  // The child of that name, made when `create` is set; null when missing.
  RegistryTreeKey* Child(const std::string& child_name, bool create);
};

struct RegistryTree {
  RegistryTreeKey current_user{"HKEY_CURRENT_USER", {}, {}};
  RegistryTreeKey local_machine{"HKEY_LOCAL_MACHINE", {}, {}};
  RegistryTreeKey& Root(RegistryRoot root) {
    return root == RegistryRoot::kCurrentUser ? current_user : local_machine;
  }
};

std::string LowerAscii(std::string text);
// Splits "SOFTWARE\\Halvex\\" into its key names, dropping empty ones.
std::vector<std::string> SplitKeyPath(const std::string& path);

std::string SerializeRegistry(const RegistryTree& tree);
void ParseRegistry(const std::string& text, RegistryTree* tree);

}  // namespace halvex::platform
