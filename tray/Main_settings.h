// The settings of the main form: registry values under "SOFTWARE\Halvex\" (saved at close), the
// DirectDraw values written at every start, the Desktop folder, and the INI file's "Menu" section.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ini.h"
#include "platform/registry.h"

namespace halvex::tray {

inline constexpr const char* kSettingsKey = "SOFTWARE\\Halvex\\";
inline constexpr const char* kDirectDrawKey = "SOFTWARE\\Microsoft\\DirectDraw";
inline constexpr const char* kShellFoldersKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

struct PersistedSettings {
  int32_t Mode = 0;
  int32_t PIPX = 0;
  int32_t PIPY = 0;
  int32_t PIPW = 0;
  int32_t PIPH = 0;
};

// The first-start values for a primary screen of this size.
PersistedSettings DefaultSettings(int32_t screen_width, int32_t screen_height);

// Writes EmulationOnly = 1 and EnablePrintScreen = 1.
void WriteDirectDrawValues(platform::Registry& registry);

// Reads the five values when the settings key exists; otherwise creates it with the defaults and
// "CopyRight". A value that is missing or no integer keeps its default.
PersistedSettings LoadSettings(platform::Registry& registry, const PersistedSettings& defaults);
void SaveSettings(platform::Registry& registry, const PersistedSettings& settings);

// The Desktop value of "Shell Folders", read whole (UTF-8) when it has at most 257 characters; empty
// otherwise.
std::string ReadDesktopDir(platform::Registry& registry);

struct MenuSettings {
  bool SwitchKvm = true;
  bool SwitchAudio = true;
  bool KvmPip = true;
  bool KmSwitch = true;
  bool TrayIconSwitch = true;
  bool PipSwitchOff = true;
};

// The program's own path with its extension replaced by ".INI".
std::string IniPathFor(const std::string& executable_path);
// Each key counts as set exactly when its value is "1" (default "1").
MenuSettings ReadMenuSettings(platform::IniFiles& ini, const std::string& ini_path);

}  // namespace halvex::tray
