// The tool's texts: each from ".\Halvex_UG.ini", section "Default" over the built-in text, then the
// section named by the system's default locale id in decimal over that.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ini.h"

namespace halvex::upgrade {

struct UpgradeTexts {
  std::string caption = "Halvex upgrade tool";
  std::string user_memo[5] = {
      "Welcome for your visiting !",
      "Before any updating proceeds, please click EXIT on the Halvex system icon.",
      "Also suggesting all opening files to be closed while updating mode in process.",
      "Plug in device\u201cR\u201dport.",
      "Follow below updating procedures shown.",
  };
  std::string btn_str = "Update";
  std::string bns1 = "Programing ...";
  std::string bns2 = "Verify ...";
  std::string bns3 = "Check ...";
  std::string bns4 = "Complete,Please Replug.";
};

inline constexpr const char* kUpgradeIniFile = ".\\Halvex_UG.ini";
// The most a text may hold, as the profile read's 256-byte buffer allows.
inline constexpr size_t kMaxTextBytes = 255;

UpgradeTexts ReadUpgradeTexts(platform::IniFiles& ini, uint32_t locale_id);

}  // namespace halvex::upgrade
