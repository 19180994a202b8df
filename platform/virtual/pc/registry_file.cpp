/*
 * Keeps a registry tree with case-insensitive names and converts it to and from line-based text.
 * SerializeRegistry walks both roots depth first, writing each key as a bracketed full path
 * followed by its values. ParseRegistry goes line by line: a key line selects the current key, and
 * the value lines after it are stored there. Quote and Unquote, EncodeKeyName and DecodeKeyName,
 * ValueText and ParseValueText are pairs, so a change to the text one writes needs a matching
 * change in the other.
 */
#include "platform/virtual/pc/registry_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace halvex::platform {
namespace {

constexpr const char* kHeader = "Halvex virtual registry 1";

bool SameName(const std::string& a, const std::string& b) {
  return LowerAscii(a) == LowerAscii(b);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Also encodes ']' and the backslash, which have a meaning of their own in a key line: a name a\b
// is written a%5Cb, so SplitKeyPath does not cut it in two.
std::string EncodeKeyName(const std::string& name) {
  std::string out;
  // The unsigned type matters: as negative chars, bytes from 0x80 up would pass the test for
  // control bytes and be encoded too.
  for (unsigned char c : name) {
    if (c < 0x20 || c == '%' || c == 0x7F || c == ']' || c == '\\') {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string DecodeKeyName(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits behind it is kept as it stands, so decoding never fails.
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The result holds no raw newline, because ParseRegistry cuts the text into lines before it looks
// at quotes; a newline byte is written as \x0A.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buffer[5];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Reads a quoted string at text[*pos]; leaves *pos after the closing quote.
bool Unquote(const std::string& text, size_t* pos, std::string* out) {
  if (*pos >= text.size() || text[*pos] != '"') return false;
  out->clear();
  for (size_t i = *pos + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (++i >= text.size()) return false;
    // Only x starts a byte escape and it needs two hex digits; another character after the
    // backslash stands for itself, which covers the escaped quote and backslash.
    if (text[i] == 'x') {
      if (i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0) return false;
      *out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      *out += text[i];
    }
  }
  return false;
}

std::string HexBytes(const std::vector<uint8_t>& data) {
  std::string out;
  char buffer[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, i ? ",%02x" : "%02x", data[i]);
    out += buffer;
  }
  return out;
}

// Accepts two-digit bytes with single commas between them, or empty text for no bytes. A trailing
// comma fails because another pair must follow it. After a failure `data` may hold the bytes read
// so far.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>* data) {
  data->clear();
  if (text.empty()) return true;
  size_t i = 0;
  while (true) {
    if (i + 1 >= text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0) return false;
    data->push_back(static_cast<uint8_t>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
    i += 2;
    if (i == text.size()) return true;
    if (text[i] != ',') return false;
    ++i;
  }
}

std::string ValueText(const RegistryValue& value) {
  const auto& d = value.data;
  // The quoted form needs exactly one zero byte, at the end, since ParseValueText adds exactly one
  // back. A string with no terminator or with an inner zero goes to the hex(n) form below, which
  // keeps its bytes exactly.
  if (value.type == RegistryType::kString && !d.empty() && d.back() == 0 &&
      std::find(d.begin(), d.end() - 1, 0) == d.end() - 1) {
    return Quote(std::string(d.begin(), d.end() - 1));
  }
  if (value.type == RegistryType::kDword && d.size() == 4) {
    // The lowest byte comes first: 02 00 00 00 gives dword:00000002. The top byte is widened
    // before its shift because 0xFF << 24 does not fit an int.
    uint32_t number = d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "dword:%08x", number);
    return buffer;
  }
  if (value.type == RegistryType::kBinary) return "hex:" + HexBytes(d);
  return "hex(" + std::to_string(static_cast<uint32_t>(value.type)) + "):" + HexBytes(d);
}

bool ParseValueText(const std::string& text, RegistryValue* value) {
  if (!text.empty() && text[0] == '"') {
    size_t pos = 0;
    std::string content;
    if (!Unquote(text, &pos, &content) || pos != text.size()) return false;
    value->type = RegistryType::kString;
    value->data.assign(content.begin(), content.end());
    value->data.push_back(0);
    return true;
  }
  if (text.rfind("dword:", 0) == 0) {
    std::string digits = text.substr(6);
    // Checked before std::stoul, which throws when it finds no digits and would also take signs or
    // blanks. Eight hex digits fit 32 bits exactly.
    if (digits.size() != 8 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return HexDigit(c) >= 0; })) {
      return false;
    }
    uint32_t number = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    value->type = RegistryType::kDword;
    value->data = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                   static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
    return true;
  }
  if (text.rfind("hex:", 0) == 0) {
    value->type = RegistryType::kBinary;
    return ParseHexBytes(text.substr(4), &value->data);
  }
  unsigned type = 0;
  int consumed = 0;
  // sscanf returns 1 as soon as the number is read, even if "):" does not follow. Only `consumed`
  // above zero shows that the whole prefix matched.
  if (std::sscanf(text.c_str(), "hex(%u):%n", &type, &consumed) == 1 && consumed > 0) {
    value->type = static_cast<RegistryType>(type);
    return ParseHexBytes(text.substr(static_cast<size_t>(consumed)), &value->data);
  }
  return false;
}

// Writes the key line even for a key without values, so empty keys survive a round trip. Subkeys
// follow in the order of their lower-case names but are written as they were created.
void SerializeKey(const RegistryTreeKey& key, const std::string& path, std::string* out) {
  *out += "\n[" + path + "]\n";
  for (const auto& [name, value] : key.values) *out += Quote(name) + "=" + ValueText(value) + "\n";
  for (const auto& [lower, child] : key.subkeys)
    SerializeKey(*child, path + "\\" + EncodeKeyName(child->name), out);
}

}  // namespace

// Changes A to Z only, whatever the locale, so bytes of UTF-8 sequences stay intact.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::vector<std::string> SplitKeyPath(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The pointer leads into the `values` vector; adding or deleting a value can invalidate it.
RegistryValue* RegistryTreeKey::FindValue(const std::string& value_name) {
  for (auto& [name, value] : values) {
    if (SameName(name, value_name)) return &value;
  }
  return nullptr;
}

// Replacing a value keeps its position and the spelling its name was first given.
void RegistryTreeKey::SetValue(const std::string& value_name, RegistryValue value) {
  if (RegistryValue* existing = FindValue(value_name)) {
    *existing = std::move(value);
  } else {
    values.emplace_back(value_name, std::move(value));
  }
}

bool RegistryTreeKey::DeleteValue(const std::string& value_name) {
  auto it = std::find_if(values.begin(), values.end(),
                         [&](const auto& v) { return SameName(v.first, value_name); });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

RegistryTreeKey* RegistryTreeKey::Child(const std::string& child_name, bool create) {
  std::string lower = LowerAscii(child_name);
  auto it = subkeys.find(lower);
  if (it != subkeys.end()) return it->second.get();
  if (!create) return nullptr;
  auto child = std::make_unique<RegistryTreeKey>();
  child->name = child_name;
  // The map holds the child through a unique_ptr, so the returned pointer stays valid while other
  // children are added.
  return subkeys.emplace(lower, std::move(child)).first->second.get();
}

std::string SerializeRegistry(const RegistryTree& tree) {
  std::string out = kHeader;
  out += "\n";
  SerializeKey(tree.current_user, tree.current_user.name, &out);
  SerializeKey(tree.local_machine, tree.local_machine.name, &out);
  return out;
}

// Merges into the tree without clearing it: values the text does not mention remain, and of
// duplicates the last one wins.
void ParseRegistry(const std::string& text, RegistryTree* tree) {
  RegistryTreeKey* key = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[') {
      // Cleared first, so that values under an unreadable key line or a foreign root are dropped
      // instead of landing in the previous key.
      key = nullptr;
      // A lone "[" also ends here, so the line has at least two characters when the brackets are
      // cut off.
      if (line.back() != ']') continue;
      std::vector<std::string> names = SplitKeyPath(line.substr(1, line.size() - 2));
      if (names.empty()) continue;
      if (names[0] == tree->current_user.name) {
        key = &tree->current_user;
      } else if (names[0] == tree->local_machine.name) {
        key = &tree->local_machine;
      } else {
        continue;
      }
      // Names are decoded after the split, so an encoded backslash stays part of its name. Missing
      // keys are created on the way.
      for (size_t i = 1; i < names.size(); ++i) key = key->Child(DecodeKeyName(names[i]), true);
      continue;
    }
    if (!key) continue;  // the header line, or values of a key line that was unreadable
    size_t pos = 0;
    std::string name;
    RegistryValue value;
    if (!Unquote(line, &pos, &name) || pos >= line.size() || line[pos] != '=') continue;
    if (!ParseValueText(line.substr(pos + 1), &value)) continue;
    key->SetValue(name, std::move(value));
  }
}

}  // namespace halvex::platform
