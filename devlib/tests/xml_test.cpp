/*
 * Feeds XML text to the parser and checks the element tree, its serialised form and the values
 * that paths find in it. Text enters as a string or from a file on a virtual PC, is split into
 * tokens, and becomes a tree of CXML elements; XmlMessage wraps such a tree and resolves paths
 * from its root. Elements and messages report through the XmlErrorState they are given, which
 * holds an ok flag and the last error text. The return value, the flag and the text are separate
 * results, and the cases show how they can differ for one input.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "devlib/xml_element.h"
#include "devlib/xml_message.h"
#include "devlib/xml_parser.h"
#include "platform/tests/virtual_pc_fixture.h"

namespace halvex::devlib {
namespace {

using platform::testing::VirtualPcFixture;

// The parse result and the error state are dropped on purpose: a table case that goes wrong shows
// up as different output.
std::string Reserialised(std::string_view input) {
  XmlErrorState errors;
  CXML element(errors);
  element.ParseString(input);
  return element.ToString();
}

TEST(XmlParse, SerialisesWhatItParsed) {
  struct Case {
    const char* input;
    const char* serialised;
  };
  // Empty elements are written with an explicit end tag, and attribute values lose their outer
  // blanks while a quoted > does not end the tag. Two blanks before a tag stay as text, but two
  // newlines vanish. In the last case </A> opens an element named /A inside a, and </a> then
  // becomes its child /a, so their end tags carry two slashes.
  const Case cases[] = {
      {R"(<a x="1" y="2">t</a>)", R"(<a x="1" y="2">t</a>)"},
      {"<a><b/><c>v</c></a>", "<a><b></b><c>v</c></a>"},
      // Attributes are kept in byte order of their names; a repeated one keeps the last value.
      {R"(<a b="2" a="1" b="3"/>)", R"(<a a="1" b="3"></a>)"},
      {R"(<a x = " 1 " y="1>2"/>)", R"(<a x="1" y="1>2"></a>)"},
      // Declarations before the top element and comments inside are skipped.
      {"<?xml version=\"1.0\"?>\n<r>\n<a>1</a>\n</r>", "<r><a>1</a></r>"},
      {"<r><!-- note --><a/></r>", "<r><a></a></r>"},
      // One white-space byte before a tag is dropped, longer runs are text; text comes before children.
      {"<r> <a/>  <b/></r>", "<r>  <a></a><b></b></r>"},
      {"<r>\n\n<a/></r>", "<r><a></a></r>"},
      // Quoted text may hold angle brackets; entities stay as they are.
      {R"(<t>say "a<b>c" ok &lt;</t>)", R"(<t>say "a<b>c" ok &lt;</t>)"},
      // End tags match exactly: a differently cased one is a stray element.
      {"<a>x</A></a>", "<a>x</A></a><//a><//A></a>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Reserialised(c.input), c.serialised) << c.input;
}

TEST(XmlParse, BuildsTheTreeWithNamesTextAndAttributes) {
  XmlErrorState errors;
  CXML a(errors);
  ASSERT_EQ(a.ParseString(R"(<a k="v"><b/><c>v</c><C n="2">w</C></a>)"), 1);
  EXPECT_TRUE(errors.XmlOk());
  EXPECT_EQ(a.name(), "a");
  // FirstAttribute and NextAttribute share a position kept in the element, and so do FirstChild
  // and NextChild. Start with the First call, and do not run two such loops over one element at
  // the same time.
  const CAttribute* attribute = a.FirstAttribute();
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(attribute->name(), "k");
  EXPECT_EQ(attribute->value(), "v");
  EXPECT_EQ(a.NextAttribute(), nullptr);

  CXML* b = a.FirstChild();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->name(), "b");
  EXPECT_EQ(b->child_count(), 0u);
  EXPECT_EQ(a.NextChild()->text(), "v");
  EXPECT_EQ(a.NextChild()->name(), "C");
  EXPECT_EQ(a.NextChild(), nullptr);

  // Lookups ignore case and count occurrences from 1; brackets count from 0.
  EXPECT_EQ(a.CountChildren("c"), 2);
  EXPECT_EQ(a.FindChild("C", 1)->text(), "v");
  EXPECT_EQ(a.FindChild("c", 2)->text(), "w");
  EXPECT_EQ(a.FindChild("c", -1)->text(), "w");
  // The bracket wins over the second argument: [1] counts from 0 and means the second match, so
  // the 7 is ignored and last_index reports 2. An index of -1 asks for the last match.
  CXML* second = a.FindChild("c[1]", 7);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->text(), "w");
  EXPECT_EQ(second->last_index(), 2);
  // A lookup past the end returns null but still records how many matches there were, so
  // last_count tells "too few" (2) from "none at all" (0).
  EXPECT_EQ(a.FindChild("c", 3), nullptr);
  EXPECT_EQ(a.last_count(), 2);
  EXPECT_EQ(a.FindChild("zz", -1), nullptr);
  EXPECT_EQ(a.last_count(), 0);
}

TEST(XmlParse, ReloadReplacesTheDocument) {
  XmlErrorState errors;
  CXML element(errors);
  element.ParseString("<a><b/></a>");
  // A failed parse does not bring back the earlier tree. The element is emptied first, so a caller
  // cannot fall back on the old document after a 0.
  EXPECT_EQ(element.ParseString("no tags here"), 0);
  EXPECT_EQ(element.child_count(), 0u);
  EXPECT_EQ(element.name(), "");
}

TEST(XmlParse, AddChildRefusesAnUnnamedElement) {
  XmlErrorState errors;
  CXML parent(errors);
  // AddChild takes ownership through the unique_ptr. An element without a name is refused with 0
  // and an error, and the parent stays as it was; a name must be set before the call.
  EXPECT_EQ(parent.AddChild(std::make_unique<CXML>(errors)), 0);
  EXPECT_FALSE(errors.XmlOk());
  EXPECT_EQ(errors.XmlLastError(), "No Valid Tag Name");
  auto child = std::make_unique<CXML>(errors);
  child->SetName("c");
  EXPECT_EQ(parent.AddChild(std::move(child)), 1);
  EXPECT_EQ(parent.child_count(), 1u);
}

TEST(XmlParse, MalformedInputEndsWithTheRightStateAndNoCrash) {
  struct Case {
    // The result and the ok flag are independent. Plain text gives 0 with the flag still true,
    // since no element was found, while an incomplete last tag gives 1 with the flag false. A
    // caller that needs clean input has to look at both.
    std::string input;
    int result;
    bool ok;
    std::string error;
    // A null pointer means that the output is not compared, which is used for the inputs with NUL
    // and high bytes.
    const char* serialised;
  };
  const std::string stray = "Warning Element Terminator exists without matching initial Block ";
  const Case cases[] = {
      {"", 0, true, "", "<></>"},
      {"plain text", 0, true, "", "<></>"},
      {"<a", 0, true, "", "<></>"},
      // Input that ends inside elements keeps what was built; an unfinished last tag still counts.
      {"<a><b>text", 1, true, "", "<a><b>text</b></a>"},
      {"<a><bc", 1, false, "Warning Tag Block is Incomplete", "<a><bc></bc></a>"},
      {"</x>", 1, false, stray + "/x", "</x><//x>"},
      // An unnamed tag or an attribute without quotes stops the parse.
      {"<a><>x</a>", 0, true, "", "<a></a>"},
      {"<a>< b/></a>", 0, true, "", "<a></a>"},
      {"<a><b x=1/></a>", 0, true, "", "<a></a>"},
      {R"(<a x="1/>)", 0, true, "", "<a></a>"},
      {R"(<a><b x="1></a>)", 0, true, "", "<a></a>"},
      // NUL and high bytes are ordinary bytes.
      {std::string("<a>x\0y\xff</a>", 11), 1, true, "", nullptr},
      {std::string("\x01\xfe<\0\"\">>\"<", 10), 1, true, "", nullptr},
  };
  for (const auto& c : cases) {
    // Each case gets its own error state and element, so a warning from one input cannot show up
    // in the next.
    XmlErrorState errors;
    CXML element(errors);
    EXPECT_EQ(element.ParseString(c.input), c.result) << c.input;
    EXPECT_EQ(errors.XmlOk(), c.ok) << c.input;
    EXPECT_EQ(errors.XmlLastError(), c.error) << c.input;
    if (c.serialised) {
      EXPECT_EQ(element.ToString(), c.serialised) << c.input;
    }
  }
  XmlErrorState errors;
  CXML element(errors);
  // The length is passed because the text holds a NUL, at which a plain C string would end: 3
  // bytes of start tag, 3 of text and 4 of end tag make 10.
  element.ParseString(std::string("<a>x\0y</a>", 10));
  EXPECT_EQ(element.text(), std::string("x\0y", 3));
}

TEST(XmlParse, NestingDeeperThanTheLimitEndsTheParse) {
  auto nested = [](int depth, const std::string& open) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    return text;
  };
  XmlErrorState errors;
  CXML element(errors);
  // Exactly the limit is still accepted, even though none of the elements is closed. One level
  // more gives 0 and an error.
  EXPECT_EQ(element.ParseString(nested(CXML::kMaxDepth, "<a>")), 1);
  EXPECT_TRUE(errors.XmlOk());
  // The count starts at 1 because the top element is itself a level; each step down to a first
  // child adds one.
  int levels = 1;
  for (CXML* node = &element; node->FirstChild(); node = node->FirstChild()) ++levels;
  EXPECT_EQ(levels, CXML::kMaxDepth);

  // Stray end tags nest too: each takes what follows as its children.
  for (const auto& deep_input :
       {nested(CXML::kMaxDepth + 1, "<a>"), nested(100000, "<a>"), nested(100000, "</a>")}) {
    XmlErrorState deep_errors;
    CXML deep(deep_errors);
    EXPECT_EQ(deep.ParseString(deep_input), 0);
    EXPECT_FALSE(deep_errors.XmlOk());
    EXPECT_EQ(deep_errors.XmlLastError(), "Elements are nested deeper than 256 levels");
  }
}

TEST(XmlParse, TagsAndQuotedTextLongerThanOnePiece) {
  // The attribute value fills three reader pieces and the quoted text is 2005 bytes long, so both
  // have to be joined from parts. The <b> within the quotes must stay text even so, and the quotes
  // themselves are kept in it.
  std::string value(3 * XmlTokenReader::kPieceSize, 'v');
  std::string quoted = "\"" + std::string(1500, 'q') + "<b>" + std::string(500, 'q') + "\"";
  std::string input = "<a x=\"" + value + "\">" + quoted + "<c/></a>";
  XmlErrorState errors;
  CXML a(errors);
  ASSERT_EQ(a.ParseString(input), 1);
  EXPECT_EQ(a.FirstAttribute()->value(), value);
  EXPECT_EQ(a.text(), quoted);
  EXPECT_EQ(a.CountChildren("c"), 1);
}

TEST(XmlMessage, GetValueFollowsPathsAndDecodesEntities) {
  XmlErrorState errors;
  XmlMessage message(errors);
  // Entities are decoded once, when a value is read: &amp;lt; becomes &lt; and is not decoded
  // again to <. Besides the usual entities, &dq; stands for a double quote.
  ASSERT_EQ(message.LoadString("<KLYMSG>top<x>&lt;p&gt; &amp;lt; &dq;q&dq;</x><x>second</x>"
                               "<a><b>deep</b></a></KLYMSG>"),
            1);
  struct Case {
    const char* path;
    const char* value;
  };
  // A path without a leading slash starts at the children of the root, so KLYMSG on its own finds
  // nothing, while /KLYMSG gives the root's own text. A path that finds nothing returns an empty
  // string and leaves the flag true, so it looks the same as an empty element.
  const Case cases[] = {
      {"x", "<p> &lt; \"q\""},    {"X", "<p> &lt; \"q\""}, {"x[1]", "second"},
      {"x[0]", "<p> &lt; \"q\""}, {"/KLYMSG/a/b", "deep"}, {"a/B", "deep"},
      {"/KLYMSG", "top"},         {"a/missing", ""},       {"KLYMSG", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message.GetValue(c.path), c.value) << c.path;
    EXPECT_TRUE(errors.XmlOk()) << c.path;
  }
}

TEST(XmlMessage, GetValueRejectsMalformedPaths) {
  struct Case {
    const char* path;
    const char* error;
  };
  // A malformed path also returns an empty string, but it clears the ok flag. After a leading
  // slash the first name must be that of the root: /other/x is refused although the root has a
  // child named other.
  const Case cases[] = {
      {"", "TagName should not be empty string"},
      {"a/", "TagName format error"},
      {"/", "TagName format error"},
      {"/other/x", "The root tag should be \"/KLYMSG\""},
      {"/x", "The root tag should be \"/KLYMSG\""},
  };
  for (const auto& c : cases) {
    XmlErrorState errors;
    XmlMessage message(errors);
    message.LoadString("<KLYMSG><x>1</x><other><x>2</x></other></KLYMSG>");
    EXPECT_EQ(message.GetValue(c.path), "") << c.path;
    EXPECT_FALSE(errors.XmlOk()) << c.path;
    EXPECT_EQ(errors.XmlLastError(), c.error) << c.path;
  }
}

TEST(XmlMessage, LinesDocumentsAreReadFromTheFirstLine) {
  XmlErrorState errors;
  XmlMessage message(errors);
  // When the root holds line elements, paths start in the first of them, so x gives 1 and the 2 in
  // the second is not reached. The next load works this out anew, and x is then looked up directly
  // under the root.
  message.LoadString("<KLYMSG><line><x>1</x></line><Line><x>2</x></Line></KLYMSG>");
  EXPECT_TRUE(message.has_lines());
  EXPECT_EQ(message.GetValue("x"), "1");
  message.LoadString("<KLYMSG><x>3</x></KLYMSG>");
  EXPECT_FALSE(message.has_lines());
  EXPECT_EQ(message.GetValue("x"), "3");
}

TEST(XmlMessage, LoadErrors) {
  VirtualPcFixture pc("xml");
  XmlErrorState errors;
  XmlMessage message(errors);
  message.LoadString("<KLYMSG><x>1</x></KLYMSG>");

  // Loading an empty string returns 0 and sets the error text but leaves the flag true, so the
  // flag alone does not reveal the failure. The old document is gone as well, replaced by an empty
  // KLYMSG root.
  EXPECT_EQ(message.LoadString(""), 0);
  EXPECT_TRUE(errors.XmlOk());
  EXPECT_EQ(errors.XmlLastError(), "Loaded XML string is empty");
  EXPECT_EQ(message.ToString(), "<KLYMSG></KLYMSG>");

  EXPECT_EQ(message.LoadFile(pc.pc->files(), ""), 0);
  EXPECT_EQ(errors.XmlLastError(), "Input XML file name is empty");
  EXPECT_EQ(message.LoadFile(pc.pc->files(), "C:\\missing.xml"), 0);
  EXPECT_EQ(errors.XmlLastError(), "Fail to open input XML file");
  EXPECT_TRUE(errors.XmlOk());

  // A load starts afresh: the warning of one load is gone after the next.
  EXPECT_EQ(message.LoadString("<KLYMSG></x></KLYMSG>"), 0);
  EXPECT_FALSE(errors.XmlOk());
  EXPECT_EQ(message.LoadString("<KLYMSG/>"), 1);
  EXPECT_TRUE(errors.XmlOk());
  EXPECT_EQ(errors.XmlLastError(), "");
}

// Binary mode keeps newlines as single bytes on any host, so contents can be compared exactly. The
// temporary stream closes at the end of its statement, so the file is complete before the code
// under test opens it.
void WriteHostFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, so a comparison with "" does not prove
// that the file exists.
std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(XmlMessage, StrayEndTagsInAFileGoToTheErrorLog) {
  VirtualPcFixture pc("xml");
  WriteHostFile(pc.pc->HostPath("C:\\doc.xml"), "<r></q></r>");
  WriteHostFile(pc.pc->HostPath(kXmlErrorLogPath), "earlier\n");
  XmlErrorState errors;
  XmlMessage message(errors);
  // Both end tags are stray: </q> matches nothing, and </r> then arrives inside the element /q,
  // not inside r. Each adds a line to the log after the existing text, while the error state keeps
  // just the later one, /r.
  EXPECT_EQ(message.LoadFile(pc.pc->files(), "C:\\doc.xml"), 0);
  EXPECT_EQ(errors.XmlLastError(), "Warning Element Terminator exists without matching initial Block /r");
  EXPECT_EQ(ReadHostFile(pc.pc->HostPath(kXmlErrorLogPath)), "earlier\n</q>\n</r>\n");
  // r holds the stray /q, which holds /r: the input ended inside them.
  EXPECT_EQ(message.ToString(), "<r></q></r><//r><//q></r>");
  EXPECT_EQ(message.root().source_file(), "C:\\doc.xml");

  // Strings never write the log.
  message.LoadString("<r></q></r>");
  EXPECT_EQ(ReadHostFile(pc.pc->HostPath(kXmlErrorLogPath)), "earlier\n</q>\n</r>\n");
}

TEST(XmlMessage, ErrorLogIsCreatedWhenMissing) {
  VirtualPcFixture pc("xml");
  WriteHostFile(pc.pc->HostPath("C:\\doc.xml"), "<r></q>");
  XmlErrorState errors;
  XmlMessage message(errors);
  // There is no log beforehand, so its content comes from this load alone.
  message.LoadFile(pc.pc->files(), "C:\\doc.xml");
  EXPECT_EQ(ReadHostFile(pc.pc->HostPath(kXmlErrorLogPath)), "</q>\n");
}

TEST(XmlMessage, FileAndStringGiveTheSameDocument) {
  // Larger than the file reader's block, with tags across its edges.
  std::string document = "<KLYMSG>";
  // The pad attribute grows from 0 to 49 characters and starts over, so the items differ in length
  // and block edges fall at different places within the tags.
  for (int i = 0; i < 3000; ++i) {
    document += "<item n=\"" + std::to_string(i) + "\" pad=\"" + std::string(i % 50, 'p') + "\">v" +
                std::to_string(i) + "</item>\n";
  }
  document += "</KLYMSG>";
  VirtualPcFixture pc("xml");
  WriteHostFile(pc.pc->HostPath("C:\\big.xml"), document);
  XmlErrorState errors;
  XmlMessage from_file(errors);
  XmlMessage from_string(errors);
  EXPECT_EQ(from_file.LoadFile(pc.pc->files(), "C:\\big.xml"), 1);
  EXPECT_EQ(from_string.LoadString(document), 1);
  EXPECT_EQ(from_file.root().child_count(), 3000u);
  EXPECT_EQ(from_file.ToString(), from_string.ToString());
  // Brackets count from 0, so item[2999] is the last of the 3000 items, the one written with i =
  // 2999.
  EXPECT_EQ(from_file.GetValue("item[2999]"), "v2999");
}

}  // namespace
}  // namespace halvex::devlib
