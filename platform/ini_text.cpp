/*
 * Looks up one key in a single forward pass over INI text. Each line is cut off the front and
 * trimmed, then taken as a section header or, inside a wanted section, as a key line. Only the
 * value found is copied.
 */
#include "platform/ini_text.h"

namespace halvex::platform {
namespace {

std::string_view Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> FindIniValue(std::string_view content, std::string_view section,
                                        std::string_view key) {
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  bool in_section = false;
  std::string_view wanted_section = Trim(section), wanted_key = Trim(key);
  while (!content.empty()) {
    size_t end = content.find('\n');
    std::string_view line = Trim(content.substr(0, end));
    // Without a final newline end is npos; end + 1 would wrap to 0 and the loop would never
    // finish.
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    if (line.empty()) continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      // A header without ']' also ends the current section. A later section of the same name is
      // searched too.
      in_section =
          close != std::string_view::npos && SameName(Trim(line.substr(1, close - 1)), wanted_section);
      continue;
    }
    if (!in_section) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || !SameName(Trim(line.substr(0, eq)), wanted_key)) continue;
    std::string_view value = Trim(line.substr(eq + 1));
    // The size test keeps a lone quote from counting as a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  // An absent key gives nullopt, whereas "key=" gives an empty string.
  return std::nullopt;
}

}  // namespace halvex::platform
