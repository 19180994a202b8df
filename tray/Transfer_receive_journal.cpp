#include "tray/Transfer_receive_journal.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "tray/Main_settings.h"
#include "tray/Transfer_desktop_names.h"

namespace halvex::tray {
namespace {

std::string IdText(const platform::FileId& id) {
  char text[40];
  std::snprintf(text, sizeof text, "%016llx:%016llx", static_cast<unsigned long long>(id.volume),
                static_cast<unsigned long long>(id.index));
  return text;
}

bool ParseHex(std::string_view text, uint64_t* value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, 16);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseId(std::string_view text, platform::FileId* id) {
  return text.size() == 33 && text[16] == ':' && ParseHex(text.substr(0, 16), &id->volume) &&
         ParseHex(text.substr(17), &id->index);
}

}  // namespace

void ReceiveJournal::Begin(const std::string& path, const platform::FileId& id) {
  if (auto key = registry_.OpenKey(platform::RegistryRoot::kCurrentUser, kSettingsKey, /*create=*/true)) {
    key->WriteUnicodeString(kIdValueName, IdText(id));
    key->WriteUnicodeString(kValueName, path);
  }
}

void ReceiveJournal::End() {
  if (auto key = registry_.OpenKey(platform::RegistryRoot::kCurrentUser, kSettingsKey, /*create=*/false)) {
    key->DeleteValue(kValueName);
    key->DeleteValue(kIdValueName);
  }
}

void ReceiveJournal::RemoveLeftover(const std::string& desktop_dir) {
  auto key = registry_.OpenKey(platform::RegistryRoot::kCurrentUser, kSettingsKey, /*create=*/false);
  std::string path, id_text;
  if (!key || !key->ReadUnicodeString(kValueName, &path)) return;
  key->ReadUnicodeString(kIdValueName, &id_text);
  key->DeleteValue(kValueName);
  key->DeleteValue(kIdValueName);
  // The value is only ever one of our received files, named as the receiver names them; anything
  // else in it is not ours to delete.
  const std::string prefix = desktop_dir + "\\";
  if (desktop_dir.empty() || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
    return;
  const std::string rest = path.substr(prefix.size());
  DesktopName name = ResolveDesktopName(std::string_view(rest));
  if (name.refusal != NameRefusal::kNone || name.IsFolder() || name.relative != rest) return;
  // And it is still the file this program created: the user may have put another one there since.
  platform::FileId noted, now;
  if (!ParseId(id_text, &noted) || !files_.GetFileId(path, &now) || !(noted == now)) return;
  files_.Delete(path);
}

}  // namespace halvex::tray
