// The system code page of a virtual PC, for what the ANSI calls give and take: Windows-1252 for the
// western European locales (en, de, fr, es, it, nl, pt, the Nordic ones, ca); any other locale is
// modelled as plain ASCII (every other character is "?"), stricter than its own code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace halvex::platform {

class VirtualCodePage {
 public:
  explicit VirtualCodePage(uint32_t locale_id);
  // UTF-8 text as an ANSI call hands it out: a character the code page lacks becomes "?".
  std::string FromUtf8(std::string_view utf8) const;
  // Code-page bytes as the system keeps them, in UTF-8.
  std::string ToUtf8(std::string_view ansi) const;

 private:
  bool western_;
};

}  // namespace halvex::platform
