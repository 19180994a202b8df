// A document whose root element is `KLYMSG` and whose values are addressed by slash-separated paths
// ("a/b" or "/KLYMSG/a/b", a component may be "name[k]" for the (k+1)-th of that name).
#pragma once

#include <string>
#include <string_view>

#include "devlib/xml_element.h"
#include "devlib/xml_error_state.h"
#include "platform/files.h"

namespace halvex::devlib {

inline constexpr char kXmlMessageRoot[] = "KLYMSG";

class XmlMessage {
 public:
  explicit XmlMessage(XmlErrorState& errors);

  // Each load starts with `XmlOk` set and an empty error text, and returns `XmlOk` after parsing;
  // 0 for an empty path or text, or a file that cannot be opened.
  int LoadFile(platform::Files& files, const std::string& path);
  int LoadString(std::string_view text);

  std::string ToString() const { return root_.ToString(); }
  // The entity-decoded text of the element at `path`; empty when there is none.
  std::string GetValue(std::string_view path);

  CXML& root() { return root_; }
  bool has_lines() const { return has_lines_; }

 private:
  XmlErrorState& errors_;
  CXML root_;
  bool has_lines_ = false;
};

}  // namespace halvex::devlib
