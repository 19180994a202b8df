#include "tray/Transfer_receive_journal.h"

#include "tray/Main_settings.h"
#include "tray/Transfer_desktop_names.h"

namespace halvex::tray {

void ReceiveJournal::Begin(const std::string& path) {
  if (auto key = registry_.OpenKey(platform::RegistryRoot::kCurrentUser, kSettingsKey, /*create=*/true))
    key->WriteUnicodeString(kValueName, path);
}

void ReceiveJournal::End() {
  if (auto key = registry_.OpenKey(platform::RegistryRoot::kCurrentUser, kSettingsKey, /*create=*/false))
    key->DeleteValue(kValueName);
}

void ReceiveJournal::RemoveLeftover(const std::string& desktop_dir) {
  auto key = registry_.OpenKey(platform::RegistryRoot::kCurrentUser, kSettingsKey, /*create=*/false);
  std::string path;
  if (!key || !key->ReadUnicodeString(kValueName, &path)) return;
  key->DeleteValue(kValueName);
  // The value is only ever one of our received files, named as the receiver names them; anything
  // else in it is not ours to delete.
  const std::string prefix = desktop_dir + "\\";
  if (desktop_dir.empty() || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
    return;
  const std::string rest = path.substr(prefix.size());
  DesktopName name = ResolveDesktopName(std::string_view(rest));
  if (name.refusal != NameRefusal::kNone || name.IsFolder() || name.relative != rest) return;
  files_.Delete(path);
}

}  // namespace halvex::tray
