/*
 * Checks the XML form of XmlRpcValue: the exact text toXml writes, what fromXml and the parsing
 * constructor accept or reject and where each leaves the offset, the nesting limit, and round
 * trips. Python's xmlrpc.client, run in a private scratch folder, reads what is written and writes
 * a reply that is read back. A locale built on the spot, which writes decimal commas, shows that
 * numbers keep the dot. Helpers build nil, base64, date, empty array and struct values, and a
 * sample holding every type.
 */
#include "XmlRpcValue.h"
#include "xmlrpc_base64.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace XmlRpc;

namespace {

XmlRpcValue nil() { return XmlRpcValue(xmlrpc_nil_t()); }

// Reads one value from the start of xml; *ok tells whether it parsed.
XmlRpcValue read(const std::string& xml, bool* ok, int* offset) {
  *offset = 0;
  // The bool from fromXml is the only success signal; offset starts at 0 so the tests can see
  // whether a failed read moved it.
  XmlRpcValue v;
  *ok = v.fromXml(xml, offset);
  return v;
}

// There is no constructor from bytes: a base64 value comes from its XML form.
XmlRpcValue bytes(const std::string& s) {
  std::string xml = "<value><base64>";
  int state = 0;
  // Encodes s into the element text with a fresh encoder state of 0, then reads the whole element
  // back through the parsing constructor.
  xmlrpc_base64<char>().put(s.begin(), s.end(), std::back_inserter(xml), state, crlf());
  xml += "</base64></value>";
  int offset = 0;
  return XmlRpcValue(xml, &offset);
}

XmlRpcValue date(const char* iso) {
  int offset = 0;
  return XmlRpcValue(std::string("<value><dateTime.iso8601>") + iso + "</dateTime.iso8601></value>", &offset);
}

XmlRpcValue emptyArray() {
  XmlRpcValue a;
  // setSize(0) gives an empty array; writable indexing would always add an element.
  a.setSize(0);
  return a;
}

XmlRpcValue emptyStruct() {
  XmlRpcValue s;
  // assertStruct gives an empty struct, which naming a member could not.
  s.assertStruct();
  return s;
}

// Every type once, nested, with the characters that need escaping.
XmlRpcValue sample() {
  // INT_MIN as -2147483647 - 1 keeps the literal an int; the name a<b also puts an escaped
  // character into a member name.
  XmlRpcValue v;
  v["int"] = -2147483647 - 1;
  v["double"] = 14074000.0;
  v["true"] = true;
  v["false"] = false;
  v["nil"] = nil();
  v["text"] = "x<y & 'z' \"q\" > \xc3\xa4";
  v["empty"] = "";
  v["a<b"] = 1;
  v["date"] = date("20181005T14:03:07");
  // The explicit length 59 keeps the leading zero byte, where a plain C string would stop; 59
  // bytes make 80 base64 characters, enough to be broken over a line, as the 55-byte row in
  // WriterTexts shows.
  v["bytes"] = bytes(std::string("\0\x01\xfe\xff" "0123456789012345678901234567890123456789012345678901234", 59));
  v["list"][0] = 1;
  v["list"][1] = emptyArray();
  v["list"][2] = emptyStruct();
  v["list"][3]["deep"][0] = "down";
  return v;
}

}  // namespace

TEST(XmlForm, WriterTexts) {
  XmlRpcValue ba;
  ba["b"] = nil();
  ba["a"] = 1;
  XmlRpcValue holes;  // invalid elements and members have no XML form
  holes[2] = 3;
  XmlRpcValue missing;
  missing["gone"];
  missing["kept"] = 1;
  // Rows pin the exact text: ints as i4, strings with no string tag and with < escaped, doubles in
  // %f so -0.0000004 rounds to -0.000000, struct members by name with a before b, and base64
  // broken after 72 characters.
  const struct {
    XmlRpcValue value;
    std::string xml;
  } cases[] = {
      {-5, "<value><i4>-5</i4></value>"},
      {true, "<value><boolean>1</boolean></value>"},
      {false, "<value><boolean>0</boolean></value>"},
      {nil(), "<value><nil/></value>"},
      {"x<y", "<value>x&lt;y</value>"},
      {"", "<value></value>"},
      {1.5, "<value><double>1.500000</double></value>"},
      {14074000.0, "<value><double>14074000.000000</double></value>"},
      {-0.0000004, "<value><double>-0.000000</double></value>"},
      {emptyArray(), "<value><array><data></data></array></value>"},
      {ba, "<value><struct><member><name>a</name><value><i4>1</i4></value></member>"
           "<member><name>b</name><value><nil/></value></member></struct></value>"},
      {holes, "<value><array><data><value><i4>3</i4></value></data></array></value>"},
      {missing, "<value><struct><member><name>kept</name><value><i4>1</i4></value></member></struct></value>"},
      {date("20181005T14:03:07"), "<value><dateTime.iso8601>20181005T14:03:07</dateTime.iso8601></value>"},
      {bytes("foobar"), "<value><base64>Zm9vYmFy</base64></value>"},
      {bytes(std::string(55, '\xff')),
       "<value><base64>" + std::string(72, '/') + "\n/w==</base64></value>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.value.toXml(), c.xml);
}

// The largest doubles are written whole, not cut inside the element.
TEST(XmlForm, EveryDoubleIsWrittenWhole) {
  // In %f form each of these takes hundreds of digits (DBL_MAX has 309 before the point), so the
  // closing tags at the very end show that the text was not cut short.
  for (double d : {1e214, -DBL_MAX, DBL_MAX, 1e300}) {
    const std::string xml = XmlRpcValue(d).toXml();
    ASSERT_EQ(xml.substr(xml.size() - 17), "</double></value>");
    bool ok;
    int offset;
    // Reading the text back must give the same double, so no digit was lost.
    EXPECT_TRUE(read(xml, &ok, &offset) == XmlRpcValue(d)) << xml;
    EXPECT_TRUE(ok);
  }
}

TEST(XmlForm, ReaderAccepts) {
  // firstA is the result both for a repeated name and for an empty member below: the first a is
  // kept.
  XmlRpcValue firstA;
  firstA["a"] = 1;
  XmlRpcValue named;
  named["a&b"] = "v";
  // named holds an escaped name and an empty one.
  named[""] = 2;
  XmlRpcValue oneInt;
  oneInt[0] = 1;
  // Rows show lenient reading: int and i4 alike, text after a number ignored, out-of-range ints
  // clamped to the 32-bit limits, untyped content read as a string with its spaces kept,
  // self-closing tags as empty content, and a missing </data> tolerated.
  const struct {
    std::string xml;
    XmlRpcValue value;
  } cases[] = {
      {"<value><i4>42</i4></value>", 42},
      {"<value><int>42</int></value>", 42},
      {"<value> <i4>42</i4> </value>", 42},
      {"<value><i4>12abc</i4></value>", 12},
      {"<value><i4>12</i4>junk</value>", 12},
      {"<value><i4> -7</i4></value>", -7},
      {"<value><i4>99999999999</i4></value>", 2147483647},
      {"<value><i4>-99999999999</i4></value>", -2147483647 - 1},
      {"<value>abc</value>", "abc"},
      {"<value><string>abc</string></value>", "abc"},
      {"<value></value>", ""},
      {"<value/>", ""},
      {"<value>  </value>", "  "},
      {"<value>a&amp;b&lt;</value>", "a&b<"},
      {"<value><nil/></value>", nil()},
      {"<value><nil></value>", nil()},
      {"<value><boolean/></value>", false},
      {"<value><boolean> +1</boolean></value>", true},
      {"<value><boolean>0</boolean></value>", false},
      {"<value><i4/></value>", 0},
      {"<value><int/></value>", 0},
      {"<value><double/></value>", 0.0},
      {"<value><double>-1.5e3</double></value>", -1500.0},
      {"<value><double> inf</double></value>", HUGE_VAL},
      {"<value><string/></value>", ""},
      {"<value><string></string></value>", ""},
      {"<value><base64/></value>", bytes("")},
      {"<value><base64>\nZm9v\r\nYmFy\n</base64></value>", bytes("foobar")},
      {"<value><dateTime.iso8601>20181005T14:03:07</dateTime.iso8601></value>", date("20181005T14:03:07")},
      {"<value><array><data/></array></value>", emptyArray()},
      {"<value><array><data></data></array></value>", emptyArray()},
      {"<value><array><data><value><i4>1</i4></value></array></value>", oneInt},
      {"<value><struct></struct></value>", emptyStruct()},
      {"<value><struct><member><name>a</name><value><i4>1</i4></value></member>"
       "<member><name>a</name><value><i4>2</i4></value></member></struct></value>", firstA},
      {"<value><struct><member/><member>\n <name>a</name> <value><i4>1</i4></value> </member>\n"
       "</struct></value>", firstA},
      {"<value><struct><member><name>a&amp;b</name><value>v</value></member>"
       "<member><name/><value><i4>2</i4></value></member></struct></value>", named},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    bool ok;
    int offset;
    // A tail follows each text, so the offset check shows the reader stops right after the final
    // </value> and takes nothing of what follows.
    const XmlRpcValue v = read(c.xml + "tail", &ok, &offset);
    EXPECT_TRUE(ok);
    EXPECT_EQ(offset, static_cast<int>(c.xml.size()));
    EXPECT_EQ(v.getType(), c.value.getType());
    EXPECT_TRUE(v == c.value) << v.toXml();
  }
}

TEST(XmlForm, ReaderRejectsAndLeavesTheOffset) {
  // Each text is malformed: mismatched close tags, nil with a close tag, booleans other than 0 and
  // 1, an empty i4 (unlike i4/), dates with dashes, an array with no data, unknown type tags, a
  // space inside the value tag, missing closing tags, or no value at all.
  const std::string cases[] = {
      "<value><i4>42</int></value>",
      "<value><nil></nil></value>",
      "<value><boolean>2</boolean></value>",
      "<value><boolean>4294967297</boolean></value>",  // not 1 once cut to 32 bits
      "<value><i4></i4></value>",
      "<value><double>x</double></value>",
      "<value><dateTime.iso8601/></value>",
      "<value><dateTime.iso8601>2018-10-05T14:03:07</dateTime.iso8601></value>",
      "<value><array/></value>",
      "<value><array></array></value>",
      "<value><array><data><value><i4>1</i4></value><foo/></data></array></value>",
      "<value><struct/></value>",
      "<value><struct><member><name>a</name><value><foo/></value></member></struct></value>",
      // The name must open its member; a later one is not taken instead.
      "<value><struct><member><value><i4>1</i4></value></member>"
      "<member><name>b</name><value><i4>2</i4></value></member></struct></value>",
      "<value><foo/></value>",
      "<value >1</value>",
      "<value><i4>1</i4>",
      "<value><string>abc",
      "<value>abc",
      "<value",
      "",
      "  ",
      "<methodResponse>",
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml);
    bool ok;
    int offset;
    // Both entry points are tried, fromXml here and the constructor below, and each must fail with
    // the offset still 0 and the value invalid.
    XmlRpcValue v = read(xml, &ok, &offset);
    EXPECT_FALSE(ok);
    EXPECT_EQ(offset, 0);
    EXPECT_FALSE(v.valid());
    offset = 0;
    EXPECT_FALSE(XmlRpcValue(xml, &offset).valid());
    EXPECT_EQ(offset, 0);
  }
}

TEST(XmlForm, ReadsAtAnOffsetAndStopsAtTheTextsEnd) {
  const std::string xml = "<param><value><i4>1</i4></value><value>two</value></param>";
  // Offset 7 skips <param>; each read moves past its </value>, so two reads take both values and
  // leave </param>.
  int offset = 7;
  EXPECT_TRUE(XmlRpcValue(xml, &offset) == XmlRpcValue(1));
  EXPECT_TRUE(XmlRpcValue(xml, &offset) == XmlRpcValue("two"));
  EXPECT_EQ(xml.substr(static_cast<std::size_t>(offset)), "</param>");
  offset = static_cast<int>(xml.size());
  // At the text's end there is nothing to read: the read fails and the offset stays put.
  EXPECT_FALSE(XmlRpcValue(xml, &offset).valid());
  EXPECT_EQ(offset, static_cast<int>(xml.size()));
}

TEST(XmlForm, NestingIsLimited) {
  // Wraps one int in levels arrays, so nested(n) holds n+1 value elements.
  const auto nested = [](int levels) {
    std::string xml;
    for (int i = 0; i < levels; ++i)
      xml += "<value><array><data>";
    xml += "<value><i4>1</i4></value>";
    for (int i = 0; i < levels; ++i)
      xml += "</data></array></value>";
    return xml;
  };
  bool ok;
  int offset;
  // MAX_NESTING wrappers is the deepest accepted; one more fails.
  read(nested(XmlRpcValue::MAX_NESTING), &ok, &offset);
  EXPECT_TRUE(ok);
  read(nested(XmlRpcValue::MAX_NESTING + 1), &ok, &offset);
  EXPECT_FALSE(ok);
  // Deep enough to exhaust the stack if nothing stopped it.
  std::string deep;
  // Each repeat opens a struct inside a member, 37 characters a level, 7.4 MB in all; the read
  // must give up on depth long before the text ends.
  for (int i = 0; i < 200000; ++i)
    deep += "<value><struct><member><name>n</name>";
  read(deep, &ok, &offset);
  EXPECT_FALSE(ok);
}

TEST(XmlForm, WrittenValuesReadBackEqual) {
  const XmlRpcValue v = sample();
  const std::string xml = v.toXml();
  bool ok;
  int offset;
  XmlRpcValue back = read(xml, &ok, &offset);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(back == v) << xml;
  EXPECT_TRUE(back["a<b"] == XmlRpcValue(1));
  // Equality covers every type in sample; writing the read value again must reproduce the text
  // exactly, escaped member name included.
  EXPECT_EQ(back.toXml(), xml);
}

// ---- Python's xmlrpc.client as an independent peer ------------------------

namespace {

// A folder of the test's own, removed afterwards: several test runs share
// the machine's temporary folder, and fixed names there would let one run
// overwrite another's files while they are read.
class ScratchDir {
public:
  ScratchDir() {
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the folder's name; on failure path_
    // stays empty.
    std::string pattern = testing::TempDir() + "tavik-values-XXXXXX";
    if (mkdtemp(pattern.data()))
      path_ = pattern + "/";
  }
  ~ScratchDir() {
    // Removal runs only for a folder that was made; the quotes keep a path with spaces as one
    // word.
    if (!path_.empty())
      std::system(("rm -rf '" + path_ + "'").c_str());
  }
  // Ends in "/"; empty when no folder could be made.
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

// Runs a Python program with input on its standard input; returns what it
// printed, or fails the test.
std::string python(const std::string& program, const std::string& input) {
  // The folder lives until python returns, after pclose, so the script and input stay in place for
  // the whole run.
  const ScratchDir scratch;
  const std::string& dir = scratch.path();
  EXPECT_FALSE(dir.empty());
  const std::string script = dir + "peer.py", in = dir + "peer.in";
  // Each temporary stream closes at the end of its statement, so both files are complete before
  // python3 starts.
  std::ofstream(script) << program;
  std::ofstream(in, std::ios::binary) << input;
  std::FILE* p = popen(("python3 " + script + " < " + in).c_str(), "r");
  std::string out;
  char buf[4096];
  // Reads until fread returns 0, the whole standard output; standard error is not captured.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
    out.append(buf, n);
  // A non-zero status, such as from a Python exception, fails the test and shows what was printed.
  EXPECT_EQ(pclose(p), 0) << out;
  return out;
}

// Parses the methodResponse from standard input, prints the struct's items sorted by name on one
// line, then writes the same value back as its own methodResponse with nil allowed;
// use_builtin_types gives base64 as bytes and dates as datetime.
const char* const ECHO_PEER = R"(
import sys, xmlrpc.client as x
params, _ = x.loads(sys.stdin.buffer.read(), use_builtin_types=True)
v = params[0]
print(repr(sorted(v.items())))
sys.stdout.write(x.dumps((v,), methodresponse=True, allow_none=True))
)";

}  // namespace

TEST(XmlForm, PythonReadsWhatWeWriteAndWeReadWhatItWrites) {
  const XmlRpcValue v = sample();
  const std::string out = python(
      ECHO_PEER, "<?xml version=\"1.0\"?><methodResponse><params><param>" + v.toXml() +
                     "</param></params></methodResponse>");
  const std::size_t lineEnd = out.find('\n');
  ASSERT_NE(lineEnd, std::string::npos);
  // Python's repr is the independent reading: the bytes keep their zero byte, the date is a
  // datetime, the int is -2147483648 and the escaped text comes back literal.
  EXPECT_EQ(out.substr(0, lineEnd),
            "[('a<b', 1), "
            "('bytes', b'\\x00\\x01\\xfe\\xff0123456789012345678901234567890123456789012345678901234'), "
            "('date', datetime.datetime(2018, 10, 5, 14, 3, 7)), "
            "('double', 14074000.0), ('empty', ''), ('false', False), ('int', -2147483648), "
            "('list', [1, [], {}, {'deep': ['down']}]), ('nil', None), "
            "('text', 'x<y & \\'z\\' \"q\" > \xc3\xa4'), ('true', True)]");
  const std::string reply = out.substr(lineEnd + 1);
  // Everything after the first newline is Python's reply; reading starts at its first <value>, the
  // one around the struct.
  int offset = static_cast<int>(reply.find("<value>"));
  const XmlRpcValue back(reply, &offset);
  EXPECT_TRUE(back == v) << reply;
}

TEST(XmlForm, NumbersIgnoreTheProcessLocale) {
  // Build a locale that writes "1,5" in a folder of our own.
  const ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::string dir = scratch.path() + "locales";
  // localedef writes de_DE.UTF-8 under the scratch folder; its output and exit status are dropped,
  // and test -d alone decides whether the locale exists.
  ASSERT_EQ(std::system(("mkdir -p " + dir + " && localedef -i de_DE -f UTF-8 " + dir +
                         "/de_DE.UTF-8 >/dev/null 2>&1; test -d " + dir + "/de_DE.UTF-8").c_str()),
            0);
  // LOCPATH makes setlocale look for the locale in that folder.
  setenv("LOCPATH", dir.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  char probe[16];
  // The probe shows the locale really writes a decimal comma before the value code is put to the
  // test.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");

  const std::string xml = XmlRpcValue(1.5).toXml();
  bool ok;
  int offset;
  const XmlRpcValue back = read("<value><double>2.25</double></value>", &ok, &offset);
  // The C locale is restored before the checks, so a failing check cannot leave later tests in the
  // German locale.
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  EXPECT_EQ(xml, "<value><double>1.500000</double></value>");
  EXPECT_TRUE(ok);
  EXPECT_TRUE(back == XmlRpcValue(2.25));
}
