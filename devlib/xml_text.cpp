/*
 * Plain byte scans with no locale involved. Decoding is a chain of ReplaceAll passes, each handing
 * its string on to the next by move, while trimming only narrows a view.
 */
#include "devlib/xml_text.h"

namespace halvex::devlib {
namespace {

constexpr std::string_view kSpace = " \t\r\n\v\f";

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// The result points into the caller's buffer, so that buffer must outlive it; text of nothing but
// white space gives an empty view.
std::string_view TrimXmlSpace(std::string_view text) {
  size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(kSpace);
  return text.substr(begin, end - begin + 1);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // An empty pattern matches at every position without advancing start, so the loop below would
  // never end.
  if (from.empty()) return text;
  std::string out;
  size_t start = 0;
  for (size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, start)) {
    out.append(text, start, hit - start);
    out.append(to);
    // Resuming behind the match keeps matches from overlapping: "aaa" with "aa" to "b" gives "ba".
    start = hit + from.size();
  }
  out.append(text, start, std::string::npos);
  return out;
}

std::string DecodeXmlEntities(std::string text) {
  text = ReplaceAll(std::move(text), "&lt;", "<");
  text = ReplaceAll(std::move(text), "&gt;", ">");
  text = ReplaceAll(std::move(text), "&dq;", "\"");
  return ReplaceAll(std::move(text), "&amp;", "&");
}

}  // namespace halvex::devlib
