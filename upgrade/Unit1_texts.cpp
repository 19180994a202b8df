/*
 * Reads the tool's texts from the ini file, each cut to a fixed byte limit.
 */
#include "upgrade/Unit1_texts.h"

namespace halvex::upgrade {
namespace {

// Cut to the profile buffer, without leaving half a UTF-8 character at the end.
std::string Limited(std::string text) {
  if (text.size() <= kMaxTextBytes) return text;
  // text[cut] is the first byte dropped; while it continues a character, the cut moves back to
  // that character's start. A three-byte character at 254 to 256 moves it from 255 to 254.
  size_t cut = kMaxTextBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

}  // namespace

UpgradeTexts ReadUpgradeTexts(platform::IniFiles& ini, uint32_t locale_id) {
  const std::string locale_section = std::to_string(locale_id);
  // *text enters holding the built-in text, the fallback for "Default", whose result is in turn
  // the fallback for the locale section.
  auto read = [&](const std::string& key, std::string* text) {
    std::string from_default = Limited(ini.ReadString(kUpgradeIniFile, "Default", key, *text));
    *text = Limited(ini.ReadString(kUpgradeIniFile, locale_section, key, from_default));
  };
  UpgradeTexts texts;
  read("Caption", &texts.caption);
  for (int i = 0; i < 5; ++i) read("User_Memo" + std::to_string(i), &texts.user_memo[i]);
  read("Btn_Str", &texts.btn_str);
  read("BNS1", &texts.bns1);
  read("BNS2", &texts.bns2);
  read("BNS3", &texts.bns3);
  read("BNS4", &texts.bns4);
  return texts;
}

}  // namespace halvex::upgrade
