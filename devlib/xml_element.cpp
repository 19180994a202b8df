/*
 * Stores one XML element as a sorted attribute vector and a vector of owned children, and writes
 * the tree back out recursively. Child lookup is a linear walk in document order, whereas
 * attributes are found by binary search. Iteration uses one cursor per list kept in the element
 * itself, so two loops over the same element's children disturb each other.
 */
#include "devlib/xml_element.h"

#include <algorithm>
#include <climits>

#include "devlib/xml_text.h"

namespace halvex::devlib {
namespace {

// atoi's reading of the number between brackets, saturated instead of overflowing.
int ParseBracketNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Capping at one above INT_MAX keeps the product within long long however many digits follow,
    // yet lets a negated value reach INT_MIN.
    value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

void CXML::Clear() {
  attributes_.clear();
  children_.clear();
  text_.clear();
  child_cursor_ = 0;
  attribute_cursor_ = 0;
}

void CXML::AddAttribute(std::string name, std::string value) {
  // The binary search relies on the ascending order that this insertion keeps. Names compare with
  // case, and a repeated name takes the later value.
  auto at = std::lower_bound(attributes_.begin(), attributes_.end(), name,
                             [](const CAttribute& a, const std::string& n) { return a.name() < n; });
  if (at != attributes_.end() && at->name() == name) {
    at->SetValue(std::move(value));
  } else {
    attributes_.emplace(at, std::move(name), std::move(value));
  }
}

int CXML::AddChild(std::unique_ptr<CXML> element) {
  if (!element || element->name().empty()) {
    errors_->Fail("No Valid Tag Name");
    return 0;
  }
  children_.push_back(std::move(element));
  return 1;
}

CXML* CXML::FindChild(std::string_view name, int index) {
  bool bracketed = false;
  int bracket_index = 0;
  size_t open = name.find('[');
  size_t close = open == std::string_view::npos ? open : name.find(']', open + 1);
  if (close != std::string_view::npos) {
    bracketed = true;
    bracket_index = ParseBracketNumber(name.substr(open + 1, close - open - 1));
    // The bracket number counts from 0 and overrides the index argument: "Line[2]" becomes index
    // 3. "[-2]" becomes -1 and so asks for the last one, "[]" reads as 0, and INT_MAX is kept as
    // it is to avoid overflow.
    index = bracket_index == INT_MAX ? INT_MAX : bracket_index + 1;
    name = name.substr(0, open);
  }
  int seen = 0;
  CXML* last = nullptr;
  for (auto& child : children_) {
    if (!EqualsIgnoreCase(child->name(), name)) continue;
    last = child.get();
    if (++seen == index) {
      // Recorded on the child found, counted from 1, and only for bracketed names.
      if (bracketed) last->last_index_ = index;
      return last;
    }
  }
  // Reached only when no occurrence matched the index, so a direct hit leaves the earlier count in
  // place.
  last_count_ = seen;
  return index == -1 ? last : nullptr;
}

int CXML::CountChildren(std::string_view name) const {
  return static_cast<int>(std::count_if(children_.begin(), children_.end(), [&](const auto& child) {
    return EqualsIgnoreCase(child->name(), name);
  }));
}

CXML* CXML::FirstChild() {
  child_cursor_ = 0;
  return NextChild();
}

CXML* CXML::NextChild() {
  if (child_cursor_ >= children_.size()) return nullptr;
  return children_[child_cursor_++].get();
}

const CAttribute* CXML::FirstAttribute() {
  attribute_cursor_ = 0;
  return NextAttribute();
}

const CAttribute* CXML::NextAttribute() {
  if (attribute_cursor_ >= attributes_.size()) return nullptr;
  return &attributes_[attribute_cursor_++];
}

std::string CXML::ToString() const {
  std::string out;
  AppendToString(out);
  return out;
}

void CXML::AppendToString(std::string& out) const {
  out += '<';
  out += name_;
  for (const auto& attribute : attributes_) {
    out += ' ';
    out += attribute.name();
    out += "=\"";
    out += TrimXmlSpace(attribute.value());
    out += '"';
  }
  out += '>';
  // Text is written ahead of all children, wherever it stood between them in the input.
  out += text_;
  for (const auto& child : children_) child->AppendToString(out);
  out += "</";
  out += name_;
  out += '>';
}

}  // namespace halvex::devlib
