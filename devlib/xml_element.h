// The library's XML document model: `CXML` elements owning their `CAttribute` attributes and their
// child elements, with case-blind child lookup and a serialiser that escapes nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devlib/xml_error_state.h"
#include "platform/files.h"

namespace halvex::devlib {

class CAttribute {
 public:
  CAttribute(std::string name, std::string value) : name_(std::move(name)), value_(std::move(value)) {}
  const std::string& name() const { return name_; }
  const std::string& value() const { return value_; }
  void SetValue(std::string value) { value_ = std::move(value); }

 private:
  std::string name_;
  std::string value_;
};

class CXML {
 public:
  // Errors of this element and of the children parsed into it go to `errors`.
  explicit CXML(XmlErrorState& errors) : errors_(&errors) {}
  CXML(const CXML&) = delete;
  CXML& operator=(const CXML&) = delete;

  // Parses a document into this element (its top element becomes this one). 1 on success; 0 when the
  // input holds no complete start tag, or parsing stopped at an unnamed start tag, an attribute without
  // its quotes, or nesting deeper than `kMaxDepth`. Warnings go to the error state.
  int ParseString(std::string_view text);
  // As ParseString over an open file; stray end tags are also appended to the error log on `files`.
  int ParseFile(platform::File& file, platform::Files& files, const std::string& path);
  // Opens `path` for reading and parses it; 0 when it cannot be opened.
  int LoadFile(platform::Files& files, const std::string& path);

  std::string ToString() const;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  const std::string& source_file() const { return source_file_; }
  int last_index() const { return last_index_; }
  int last_count() const { return last_count_; }
  bool at_end() const { return at_end_; }

  // Removes all attributes and children and empties the text; the name stays.
  void Clear();

  // Replaces the value of the attribute named exactly `name`, or inserts it in ascending byte order.
  void AddAttribute(std::string name, std::string value);
  // Takes the element as the last child; an element without a name is refused (0, "No Valid Tag Name").
  int AddChild(std::unique_ptr<CXML> element);

  // The wanted occurrence among the children named `name` (case ignored). `name` may carry the
  // occurrence in brackets, "n[k]" meaning the (k+1)-th; otherwise `index` counts from 1 and -1 asks
  // for the last. Null when there is no such child; then last_count() holds the number seen.
  CXML* FindChild(std::string_view name, int index);
  int CountChildren(std::string_view name) const;

  // Iteration; each returns null past the end. Pointers stay valid until the element is changed.
  CXML* FirstChild();
  CXML* NextChild();
  const CAttribute* FirstAttribute();
  const CAttribute* NextAttribute();

  size_t child_count() const { return children_.size(); }
  size_t attribute_count() const { return attributes_.size(); }

  static constexpr int kMaxDepth = 256;

 private:
  friend class XmlParser;
  void AppendToString(std::string& out) const;

  XmlErrorState* errors_;
  std::string name_;
  std::string text_;
  std::string source_file_;
  std::vector<std::unique_ptr<CXML>> children_;
  std::vector<CAttribute> attributes_;  // unique names, ascending byte order
  size_t child_cursor_ = 0;
  size_t attribute_cursor_ = 0;
  int last_index_ = -1;
  int last_count_ = -1;
  bool at_end_ = false;
};

}  // namespace halvex::devlib
