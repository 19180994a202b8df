// Splits an XML source into tags, handing the text between them to the element being read.
#pragma once

#include <cstdint>
#include <string>

#include "devlib/xml_source.h"

namespace halvex::devlib {

class XmlTokenReader {
 public:
  // The reader looks at the source in pieces of this size; where a piece starts changes what a
  // single white-space byte before "<" does, so the size is part of the behaviour.
  static constexpr size_t kPieceSize = 1000;

  explicit XmlTokenReader(XmlSource& source) : source_(source) {}

  // The next tag, from "<" to the first ">" outside double quotes. Text before it goes to *text (a
  // double-quoted run in the text may hold "<" and ">"). When the source runs out, *at_end is set and
  // what was collected so far is returned: empty, or an unfinished tag.
  std::string ReadToken(std::string* text, bool* at_end);

 private:
  static void AppendText(std::string* text, std::string_view piece);

  XmlSource& source_;
  uint64_t position_ = 0;
};

}  // namespace halvex::devlib
