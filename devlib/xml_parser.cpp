#include "devlib/xml_parser.h"

#include <memory>

#include "devlib/xml_source.h"
#include "devlib/xml_text.h"

namespace halvex::devlib {
namespace {

// The element name inside a start tag; an unfinished tag without a space names up to its end.
std::string NameInTag(std::string_view tag) {
  size_t space = tag.find(' ', 1);
  if (space != std::string_view::npos) return std::string(tag.substr(1, space - 1));
  size_t end = tag.size();
  if (tag.back() == '>') {
    --end;
    if (end > 1 && tag[end - 1] == '/') --end;
  }
  return std::string(tag.substr(1, end - 1));
}

bool IsDeclarationOrComment(const std::string& token) {
  return token.size() > 1 && (token[1] == '!' || token[1] == '?');
}

// The name a token gives the top element before it is parsed: empty for a token that is no tag.
std::string TagName(std::string_view token) {
  if (token.empty() || token[0] != '<') return {};
  if (token.find(' ') == std::string_view::npos && token.back() != '>') return {};
  return NameInTag(token);
}

}  // namespace

int XmlParser::ParseDocument(CXML& root) {
  // A reload replaces the whole document, also when the new input holds no element.
  root.Clear();
  root.at_end_ = false;
  std::string token = ReadToken(root);
  while (token.size() > 1 && token[1] == '?') token = ReadToken(root);
  root.name_ = TagName(token);
  root.text_.clear();
  if (root.at_end_) return 0;
  return ParseElement(root, std::move(token), 1);
}

int XmlParser::ParseElement(CXML& element, std::string tag, int depth) {
  element.Clear();
  if (depth > CXML::kMaxDepth) {
    // Each level is a native stack frame: deeper input ends the parse instead of the stack.
    errors_.Fail("Elements are nested deeper than " + std::to_string(CXML::kMaxDepth) + " levels");
    return 0;
  }
  if (tag.size() == 0 || tag.size() == 2) tag = " ";
  element.name_ = tag[0] == '<' ? NameInTag(tag) : std::string();
  if (element.name_.empty()) return 0;
  const std::string& name = element.name_;

  if (name[0] == '/') {
    errors_.Fail("Warning Element Terminator exists without matching initial Block " + name);
    LogStrayEndTag(tag);
  }
  if (tag.back() != '>') errors_.Fail("Warning Tag Block is Incomplete");
  tag.back() = ' ';
  bool empty_element = tag[tag.size() - 2] == '/';

  if (!ParseAttributes(element, std::string_view(tag).substr(1 + name.size()))) return 0;

  if (!empty_element) {
    const std::string end_tag = "</" + name + ">";
    std::string token = ReadToken(element);
    while (token != end_tag) {
      // Input that ends between tags ends the element; an unfinished last tag is still parsed.
      if (token.empty() && element.at_end_) break;
      if (!IsDeclarationOrComment(token)) {
        auto child = std::make_unique<CXML>(errors_);
        if (!ParseElement(*child, std::move(token), depth + 1)) return 0;
        if (!child->name().empty()) element.AddChild(std::move(child));
      }
      if (element.at_end_) break;
      token = ReadToken(element);
    }
  }
  if (!element.text_.empty() && element.text_.back() == '\n') element.text_.pop_back();
  return 1;
}

bool XmlParser::ParseAttributes(CXML& element, std::string_view rest) {
  rest = TrimXmlSpace(rest);
  while (rest.size() > 1) {
    size_t equals = rest.find('=');
    if (equals == std::string_view::npos || equals == 0) break;
    size_t open = rest.find('"', equals + 1);
    if (open == std::string_view::npos) return false;
    size_t close = rest.find('"', open + 1);
    if (close == std::string_view::npos) return false;
    element.AddAttribute(std::string(TrimXmlSpace(rest.substr(0, equals))),
                         std::string(rest.substr(open + 1, close - open - 1)));
    rest = TrimXmlSpace(rest.substr(close + 1));
  }
  return true;
}

void XmlParser::LogStrayEndTag(const std::string& tag) {
  if (!error_log_) return;
  auto log = error_log_->Open(kXmlErrorLogPath, platform::OpenMode::kOpenAlways);
  if (!log) return;  // no log file possible: the line is dropped
  std::string line = tag + "\n";
  log->Append(line.data(), line.size());
}

int CXML::ParseString(std::string_view text) {
  XmlStringSource source(text);
  return XmlParser(source, *errors_, nullptr).ParseDocument(*this);
}

int CXML::ParseFile(platform::File& file, platform::Files& files, const std::string& path) {
  source_file_ = path;
  XmlFileSource source(file);
  return XmlParser(source, *errors_, &files).ParseDocument(*this);
}

int CXML::LoadFile(platform::Files& files, const std::string& path) {
  auto file = files.Open(path, platform::OpenMode::kReadExisting);
  if (!file) return 0;
  return ParseFile(*file, files, path);
}

}  // namespace halvex::devlib
