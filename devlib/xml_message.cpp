/*
 * Loads a message document and reads values from it by path. Both loads reset the shared error
 * state first, then parse into the root and judge success by that state. GetValue brings a path
 * into a form that starts with the root name, then descends one child per component.
 */
#include "devlib/xml_message.h"

#include <exception>
#include <vector>

#include "devlib/xml_text.h"

namespace halvex::devlib {
namespace {

constexpr char kExceptionWhileParsing[] = "Exception while parsing XML";

std::vector<std::string_view> SplitAtSlashes(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Empty components are kept: "/KLYMSG/a" gives "", "KLYMSG", "a". There is at least one part, so
  // parts[0] exists for the caller.
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  parts.push_back(path.substr(start));
  return parts;
}

}  // namespace

XmlMessage::XmlMessage(XmlErrorState& errors) : errors_(errors), root_(errors) {
  root_.SetName(kXmlMessageRoot);
}

int XmlMessage::LoadString(std::string_view text) {
  errors_.Reset();
  if (text.empty()) {
    root_.Clear();
    root_.ParseString("<KLYMSG></KLYMSG>");
    has_lines_ = false;
    // Set after the reset and without clearing XmlOk, so the caller gets 0 while XmlOk still reads
    // true.
    errors_.SetLastError("Loaded XML string is empty");
    return 0;
  }
  try {
    root_.ParseString(text);
  } catch (const std::exception&) {
    errors_.Fail(kExceptionWhileParsing);
  }
  has_lines_ = root_.CountChildren("Line") > 0;
  // The parser's own return value is not used; a warning raised through Fail, such as an
  // incomplete tag, also yields 0.
  return errors_.XmlOk() ? 1 : 0;
}

int XmlMessage::LoadFile(platform::Files& files, const std::string& path) {
  errors_.Reset();
  if (path.empty()) {
    errors_.SetLastError("Input XML file name is empty");
    return 0;
  }
  auto file = files.Open(path, platform::OpenMode::kReadExisting);
  if (!file) {
    errors_.SetLastError("Fail to open input XML file");
    // Returning before the parse leaves the previously loaded document in place.
    return 0;
  }
  try {
    root_.ParseFile(*file, files, path);
  } catch (const std::exception&) {
    errors_.Fail(kExceptionWhileParsing);
  }
  return errors_.XmlOk() ? 1 : 0;
}

std::string XmlMessage::GetValue(std::string_view path) {
  if (path.empty()) {
    errors_.Fail("TagName should not be empty string");
    return {};
  }
  if (path.back() == '/') {
    errors_.Fail("TagName format error");
    return {};
  }
  std::vector<std::string_view> parts = SplitAtSlashes(path);
  if (parts.size() > 1 && parts[0].empty() && parts[1] != kXmlMessageRoot) {
    errors_.Fail(std::string("The root tag should be \"/") + kXmlMessageRoot + "\"");
    return {};
  }
  // "/KLYMSG/a" and "a" both name KLYMSG, a: drop the leading empty part, else supply the root.
  if (parts[0].empty()) {
    parts.erase(parts.begin());
  } else {
    parts.insert(parts.begin(), kXmlMessageRoot);
  }

  CXML* node = has_lines_ ? root_.FindChild("Line", 1) : &root_;
  // Starts at 1 because node already stands for the root part. "a/b[1]" takes the first a, then
  // its second b; a missing step makes node null and the result empty, with no error set.
  for (size_t i = 1; node && i < parts.size(); ++i) node = node->FindChild(parts[i], 1);
  return node ? DecodeXmlEntities(node->text()) : std::string();
}

}  // namespace halvex::devlib
