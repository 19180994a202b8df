#include "tray/Main_settings.h"

namespace halvex::tray {

using platform::RegistryRoot;

PersistedSettings DefaultSettings(int32_t w, int32_t h) {
  // Half the screen in each direction, centred: 1920 x 1080 gives left 480, top 270, width 960,
  // height 540.
  return {0, w / 4, h / 4, w / 2, h / 2};
}

void WriteDirectDrawValues(platform::Registry& registry) {
  auto key = registry.OpenKey(RegistryRoot::kCurrentUser, kDirectDrawKey, /*create=*/true);
  if (!key) return;
  key->WriteInteger("EmulationOnly", 1);
  key->WriteInteger("EnablePrintScreen", 1);
}

PersistedSettings LoadSettings(platform::Registry& registry, const PersistedSettings& defaults) {
  PersistedSettings s = defaults;
  if (registry.KeyExists(RegistryRoot::kCurrentUser, kSettingsKey)) {
    auto key = registry.OpenKey(RegistryRoot::kCurrentUser, kSettingsKey, /*create=*/false);
    if (key) {
      // A failed read leaves the default in place.
      key->ReadInteger("Mode", &s.Mode);
      key->ReadInteger("PIPX", &s.PIPX);
      key->ReadInteger("PIPY", &s.PIPY);
      key->ReadInteger("PIPW", &s.PIPW);
      key->ReadInteger("PIPH", &s.PIPH);
    }
    return s;
  }
  auto key = registry.OpenKey(RegistryRoot::kCurrentUser, kSettingsKey, /*create=*/true);
  if (key) {
    key->WriteUnicodeString("CopyRight", "Morvane");
    key->WriteInteger("Mode", 0);
    key->WriteInteger("PIPX", s.PIPX);
    key->WriteInteger("PIPY", s.PIPY);
    key->WriteInteger("PIPW", s.PIPW);
    key->WriteInteger("PIPH", s.PIPH);
  }
  s.Mode = 0;
  return s;
}

void SaveSettings(platform::Registry& registry, const PersistedSettings& s) {
  auto key = registry.OpenKey(RegistryRoot::kCurrentUser, kSettingsKey, /*create=*/true);
  if (!key) return;
  key->WriteInteger("Mode", s.Mode);
  key->WriteInteger("PIPX", s.PIPX);
  key->WriteInteger("PIPY", s.PIPY);
  key->WriteInteger("PIPW", s.PIPW);
  key->WriteInteger("PIPH", s.PIPH);
}

std::string ReadDesktopDir(platform::Registry& registry) {
  auto key = registry.OpenKey(RegistryRoot::kCurrentUser, kShellFoldersKey, /*create=*/false);
  std::string value;
  // Through the wide call: a profile named "José" is not one the code page always holds, and the path is
  // joined to UTF-8 names. The buffer holds as many characters as the ANSI query's 258 bytes did.
  if (!key || !key->ReadUnicodeString("Desktop", &value, 258)) return {};
  return value;
}

std::string IniPathFor(const std::string& executable_path) {
  size_t dot = executable_path.find_last_of('.');
  size_t slash = executable_path.find_last_of("\\/");
  // A dot before the last separator belongs to a folder: "C:\v1.2\tool" becomes
  // "C:\v1.2\tool.INI", not "C:\v1.INI".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return executable_path + ".INI";
  return executable_path.substr(0, dot) + ".INI";
}

MenuSettings ReadMenuSettings(platform::IniFiles& ini, const std::string& path) {
  // A missing entry counts as on; any text other than exactly "1" is off.
  auto on = [&](const char* key) { return ini.ReadString(path, "Menu", key, "1") == "1"; };
  MenuSettings m;
  m.SwitchKvm = on("Switch KVM");
  m.SwitchAudio = on("Switch Audio");
  m.KvmPip = on("KVM PIP");
  m.KmSwitch = on("KM Switch");
  m.TrayIconSwitch = on("TrayIcon Switch");
  m.PipSwitchOff = on("PIPSwitchOff");
  return m;
}

}  // namespace halvex::tray
