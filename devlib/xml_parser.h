// The tolerant single-pass parser behind CXML::ParseString and CXML::ParseFile.
#pragma once

#include <string>

#include "devlib/xml_element.h"
#include "devlib/xml_token_reader.h"
#include "platform/files.h"

namespace halvex::devlib {

// Where stray end tags met while parsing a file are appended, one per line.
inline constexpr char kXmlErrorLogPath[] = "C:\\XMLErrorLog.txt";

class XmlParser {
 public:
  // `error_log` is null when parsing a string: only files report to the error log.
  XmlParser(XmlSource& source, XmlErrorState& errors, platform::Files* error_log)
      : reader_(source), errors_(errors), error_log_(error_log) {}

  // Skips leading declarations, then parses the top element into `root`.
  int ParseDocument(CXML& root);

 private:
  int ParseElement(CXML& element, std::string tag, int depth);
  bool ParseAttributes(CXML& element, std::string_view rest);
  std::string ReadToken(CXML& element) { return reader_.ReadToken(&element.text_, &element.at_end_); }
  void LogStrayEndTag(const std::string& tag);

  XmlTokenReader reader_;
  XmlErrorState& errors_;
  platform::Files* error_log_;
};

}  // namespace halvex::devlib
