/*
 * Table-driven tests of XmlRpcUtil's tag scanners and entity coding. Each scanning case starts at
 * an offset into a fixed text and checks three things: the return value, the offset afterwards
 * and, where the scanner reports it, the empty-tag flag. The flag is seeded with the opposite of
 * the expected value, so a scanner that never writes it fails when a tag is found, and one that
 * writes it on a miss fails when none is. The coding tests run every pair through both directions.
 */
#include "XmlRpcUtil.h"

#include <gtest/gtest.h>

#include <string>

using namespace XmlRpc;

namespace {

struct TagCase {
  const char* xml;
  int start;
  bool found;
  int end;        // offset afterwards (the start when not found)
  bool emptyTag;  // meaningful when found
};

// Lets gtest name a failing case by its text and starting offset.
void PrintTo(const TagCase& c, std::ostream* os) { *os << '"' << c.xml << "\" at " << c.start; }

}  // namespace

TEST(XmlScanning, NextTagIs) {
  const TagCase cases[] = {
      {"<value>", 0, true, 7, false},
      {" \t\r\n<value>x", 0, true, 11, false},
      {"<value/>", 0, true, 8, true},
      {"<value \n/>", 0, true, 10, true},
      {"ab<value>", 2, true, 9, false},
      {"<value >", 0, false, 0, false},   // no blank before ">"
      {"<valuex>", 0, false, 0, false},   // a longer name is another tag
      {"<Value>", 0, false, 0, false},
      {"x<value>", 0, false, 0, false},   // only blanks may come first
      {"<value", 0, false, 0, false},     // text ends inside the tag
      {"<value /", 0, false, 0, false},
      {"<value>", 7, false, 7, false},    // offset at the end of the text
      {"<value>", 99, false, 99, false},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c));
    int offset = c.start;
    // Seeded opposite to the expected flag: a found tag must overwrite it, and a miss must leave
    // it alone.
    bool empty = !c.emptyTag;
    EXPECT_EQ(XmlRpcUtil::nextTagIs("value", c.xml, &offset, &empty), c.found);
    EXPECT_EQ(offset, c.end);
    EXPECT_EQ(empty, c.found ? c.emptyTag : !c.emptyTag);
  }
}

TEST(XmlScanning, NextTagIsEnd) {
  const TagCase cases[] = {
      {"</value>", 0, true, 8, false},
      {"12 junk</value>rest", 0, true, 15, false},
      {"junk<x></value>", 0, false, 0, false},  // the first "<" decides
      {"</value >", 0, false, 0, false},
      {"</valu>", 0, false, 0, false},
      {"</value", 0, false, 0, false},
      {"no tag at all", 0, false, 0, false},
      {"</value>", 8, false, 8, false},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c));
    int offset = c.start;
    // In "12 junk</value>rest" the close tag spans 7 to 15, so the offset stops just past its ">"
    // at 15 and "rest" stays unread.
    EXPECT_EQ(XmlRpcUtil::nextTagIsEnd("value", c.xml, &offset), c.found);
    EXPECT_EQ(offset, c.end);
  }
}

TEST(XmlScanning, FindTag) {
  const TagCase cases[] = {
      {"<?xml?><methodResponse><params>", 0, true, 31, false},
      {"junk <params/> more", 0, true, 14, true},
      {"<paramsX a='1'>", 0, true, 15, false},  // a longer name matches too
      {"<params", 0, false, 0, false},          // no ">" follows
      {"<param>", 0, false, 0, false},
      {"<params>", 1, false, 1, false},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c));
    int offset = c.start;
    bool empty = !c.emptyTag;
    // findTag searches forward for the name: in the first case "<?xml?>" takes 7 bytes and
    // "<methodResponse>" 16, so "<params>" begins at 23 and ends at 31.
    EXPECT_EQ(XmlRpcUtil::findTag("params", c.xml, &offset, &empty), c.found);
    EXPECT_EQ(offset, c.end);
    EXPECT_EQ(empty, c.found ? c.emptyTag : !c.emptyTag);
  }
}

TEST(XmlScanning, ParseTag) {
  struct {
    const char* xml;
    bool found;
    int end;
    const char* text;
  } const cases[] = {
      {"<methodCall><methodName>rig.set_name</methodName>", true, 49, "rig.set_name"},
      {"<methodName>a&amp;b</methodName>", true, 32, "a&amp;b"},  // raw, not decoded
      {"<methodName></methodName>", true, 25, ""},
      {"<methodName/>x", true, 13, ""},
      {"<methodName>never closed", false, 0, ""},
      {"no element", false, 0, "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    int offset = 0;
    std::string text = "untouched";
    // The first case ends at 12+12+12+13 = 49. If the open tag is missing, the text keeps
    // "untouched"; but an open tag with no close tag still ends with text "" and offset 0.
    EXPECT_EQ(XmlRpcUtil::parseTag("methodName", c.xml, &offset, &text), c.found);
    EXPECT_EQ(offset, c.end);
    EXPECT_EQ(text, c.text);
  }
}

// Bytes other than the five special characters pass through both ways, and the string built with
// an explicit length keeps its embedded NUL. An already encoded "&lt;" is escaped again, to
// "&amp;lt;".
TEST(XmlScanning, EntityCodingBothWays) {
  struct {
    std::string raw, encoded;
  } const pairs[] = {
      {"plain text \x01\xff", "plain text \x01\xff"},
      {"a'b", "a&apos;b"},
      {"<>&'\"", "&lt;&gt;&amp;&apos;&quot;"},
      {"x<y and &lt;", "x&lt;y and &amp;lt;"},
      {std::string("nul\0<", 5), std::string("nul\0&lt;", 8)},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.raw);
    EXPECT_EQ(XmlRpcUtil::xmlEncode(p.raw), p.encoded);
    EXPECT_EQ(XmlRpcUtil::xmlDecode(p.encoded), p.raw);
  }
}

// Only the five named references, in lower case and closed by ";", are decoded; anything else is
// copied. Decoding is one pass, so "&amp;lt;" becomes "&lt;", not "<".
TEST(XmlScanning, DecodeLeavesUnknownReferencesAlone) {
  const char* unchanged[] = {"&#60;&unknown;&", "&LT;", "&lt", "&", "&&amp"};
  for (const char* text : unchanged)
    EXPECT_EQ(XmlRpcUtil::xmlDecode(text), text);
  EXPECT_EQ(XmlRpcUtil::xmlDecode("&amp;lt;"), "&lt;");  // decoded once only
  EXPECT_EQ(XmlRpcUtil::xmlDecode("&&lt;"), "&<");
}
