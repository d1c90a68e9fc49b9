/*
 * Pins down XmlRpcValue in memory: how writable indexing and setSize grow arrays and structs,
 * which misuses throw and that they leave the value as it was, what assertType gives an invalid
 * value, deep copies, equality across types, and the stream form. Small helpers build int arrays,
 * read a value from XML text and capture stream output, so most tests state their expectations as
 * table rows checked in one loop.
 */
#include "XmlRpcValue.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <sstream>

using namespace XmlRpc;

namespace {

// setSize(0) comes first so that an empty list still yields an array rather than an invalid value;
// writable indexing then grows it one slot per element.
XmlRpcValue intArray(std::initializer_list<int> ints) {
  XmlRpcValue a;
  a.setSize(0);
  int i = 0;
  for (int n : ints)
    a[i++] = n;
  return a;
}

// Reads from offset 0 and flags the test, naming the text, when parsing fails; the value is
// returned anyway, invalid in that case.
XmlRpcValue parsed(const std::string& xml) {
  int offset = 0;
  XmlRpcValue v(xml, &offset);
  EXPECT_TRUE(v.valid()) << xml;
  return v;
}

// Captures operator<<, the compact form checked in StreamOutput: arrays in braces, structs in
// brackets as name:value.
std::string text(const XmlRpcValue& v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

}  // namespace

TEST(XmlRpcValue, InvalidValueHoldsNothing) {
  const XmlRpcValue v;
  EXPECT_FALSE(v.valid());
  EXPECT_EQ(v.getType(), XmlRpcValue::TypeInvalid);
  EXPECT_EQ(v.toXml(), "");
  EXPECT_TRUE(v == XmlRpcValue());
  // Nil is a type of its own, so a nil value differs from the empty invalid one.
  EXPECT_FALSE(v == XmlRpcValue(xmlrpc_nil_t()));
  // An invalid value has no size: it throws instead of reporting 0.
  EXPECT_THROW(v.size(), XmlRpcException);
}

TEST(XmlRpcValue, WritableAccessGrowsButNeverShrinks) {
  XmlRpcValue v;
  // Writing index 3 of an invalid value makes it an array of 4 whose first three elements stay
  // invalid.
  v[3] = "fourth";
  ASSERT_EQ(v.getType(), XmlRpcValue::TypeArray);
  EXPECT_EQ(v.size(), 4);
  EXPECT_FALSE(v[0].valid());
  v[1] = 7;
  EXPECT_EQ(v.size(), 4);
  // setSize only grows: 2 is below the current 4, so nothing changes; 6 then appends two invalid
  // elements and keeps element 3.
  v.setSize(2);
  EXPECT_EQ(v.size(), 4);
  v.setSize(6);
  EXPECT_EQ(v.size(), 6);
  EXPECT_EQ(std::string(v[3]), "fourth");

  XmlRpcValue s;
  // Merely naming a member creates it, invalid, so hasMember turns true and size counts it.
  s["a"];
  ASSERT_EQ(s.getType(), XmlRpcValue::TypeStruct);
  EXPECT_EQ(s.size(), 1);
  EXPECT_TRUE(s.hasMember("a"));
  EXPECT_FALSE(s["a"].valid());
  // The std::string key and a chained [] create b as a struct that holds nested.
  s[std::string("b")]["nested"] = true;
  EXPECT_EQ(s.size(), 2);
  EXPECT_TRUE(s["b"].hasMember("nested"));

  XmlRpcValue str;
  EXPECT_EQ(static_cast<std::string&>(str), "");  // an invalid value becomes a string
  EXPECT_EQ(str.getType(), XmlRpcValue::TypeString);
  // The reference changes the string in place; size then counts its 3 characters.
  static_cast<std::string&>(str) += "abc";
  EXPECT_EQ(str.size(), 3);
}

// Every misuse throws with code -1 and its own message, and leaves the value
// as it was.
TEST(XmlRpcValue, MisuseThrowsAndChangesNothing) {
  const XmlRpcValue three = intArray({1, 2, 3});
  const XmlRpcValue date = parsed("<value><dateTime.iso8601>20181005T14:03:07</dateTime.iso8601></value>");
  // Each row starts from a copy of value, runs use on it and names the exact message; the const
  // rows reach the read-only operator[] and assertType through std::as_const.
  const struct {
    const char* what;
    XmlRpcValue value;
    std::function<void(XmlRpcValue&)> use;
    const char* message;
  } cases[] = {
      {"const [3] of 3 elements", three, [](XmlRpcValue& v) { std::as_const(v)[3]; }, "range error: array index too large"},
      {"const [5] of 3 elements", three, [](XmlRpcValue& v) { std::as_const(v)[5]; }, "range error: array index too large"},
      {"const [0] of an int", 7, [](XmlRpcValue& v) { std::as_const(v)[0]; }, "type error: expected an array"},
      {"[0] of an int", 7, [](XmlRpcValue& v) { v[0]; }, "type error: expected an array"},
      {"setSize of a string", "x", [](XmlRpcValue& v) { v.setSize(1); }, "type error: expected an array"},
      {"[name] of an int", 7, [](XmlRpcValue& v) { v["a"]; }, "type error: expected a struct"},
      {"size of a date", date, [](XmlRpcValue& v) { v.size(); }, "type error"},
      {"size of a double", 1.5, [](XmlRpcValue& v) { v.size(); }, "type error"},
      {"string of an int", 7, [](XmlRpcValue& v) { std::string& s = v; (void)s; }, "type error"},
      {"assertType of another type", true, [](XmlRpcValue& v) { v.assertType(XmlRpcValue::TypeInt); }, "type error"},
      {"const assertType of invalid", XmlRpcValue(), [](XmlRpcValue& v) { std::as_const(v).assertType(XmlRpcValue::TypeInt); }, "type error"},
      {"[-1]", three, [](XmlRpcValue& v) { v[-1]; }, "range error: array index out of range"},
      {"const [-1]", three, [](XmlRpcValue& v) { std::as_const(v)[-1]; }, "range error: array index out of range"},
      {"[INT_MAX]", three, [](XmlRpcValue& v) { v[INT_MAX]; }, "range error: array index out of range"},
      {"setSize(-1)", XmlRpcValue(), [](XmlRpcValue& v) { v.setSize(-1); }, "range error: array index out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy per row, so whatever one row does cannot reach the next.
    XmlRpcValue v = c.value;
    try {
      c.use(v);
      ADD_FAILURE() << "nothing thrown";
    } catch (const XmlRpcException& e) {
      EXPECT_EQ(e.getMessage(), c.message);
      EXPECT_EQ(e.getCode(), -1);
    }
    // Both checks run whether or not an exception came, so a row that changes its copy before
    // throwing, or instead of throwing, fails here.
    EXPECT_EQ(v.getType(), c.value.getType());
    EXPECT_TRUE(v == c.value);
  }
  EXPECT_TRUE(three[2] == XmlRpcValue(3));  // the last element is within reach
}

// An invalid value takes the type asked for with empty content; the XML form
// shows which content that is.
TEST(XmlRpcValue, AssertTypeGivesAnInvalidValueEmptyContent) {
  // Each type is forced onto a fresh invalid value; the XML shows the empty content: false, 0, 0.0
  // in %f form, an empty string, zeroed date fields, and empty base64, array and struct.
  const struct {
    XmlRpcValue::Type type;
    const char* xml;
  } cases[] = {
      {XmlRpcValue::TypeNil, "<value><nil/></value>"},
      {XmlRpcValue::TypeBoolean, "<value><boolean>0</boolean></value>"},
      {XmlRpcValue::TypeInt, "<value><i4>0</i4></value>"},
      {XmlRpcValue::TypeDouble, "<value><double>0.000000</double></value>"},
      {XmlRpcValue::TypeString, "<value></value>"},
      // All nine fields 0: day 0 of January 1900.
      {XmlRpcValue::TypeDateTime, "<value><dateTime.iso8601>19000100T00:00:00</dateTime.iso8601></value>"},
      {XmlRpcValue::TypeBase64, "<value><base64></base64></value>"},
      {XmlRpcValue::TypeArray, "<value><array><data></data></array></value>"},
      {XmlRpcValue::TypeStruct, "<value><struct></struct></value>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    XmlRpcValue v;
    v.assertType(c.type);
    EXPECT_EQ(v.getType(), c.type);
    EXPECT_EQ(v.toXml(), c.xml);
  }
  // On a value already of the asked type, assertType keeps the content.
  XmlRpcValue kept = "abc";
  kept.assertType(XmlRpcValue::TypeString);
  EXPECT_TRUE(kept == XmlRpcValue("abc"));
}

TEST(XmlRpcValue, NonStructsHaveNoMembersAndSaySoQuietly) {
  // Strings, invalid values, ints and arrays all answer false rather than throw.
  for (const XmlRpcValue& v : {XmlRpcValue("a"), XmlRpcValue(), XmlRpcValue(1), intArray({1})})
    EXPECT_FALSE(v.hasMember("a"));
}

TEST(XmlRpcValue, CopiesAreDeepAndSelfAssignmentIsSafe) {
  XmlRpcValue source;
  source[0]["name"] = "kept";
  source[1] = intArray({1, 2});
  XmlRpcValue copy = source;
  // Changing the copy's nested member and nested element leaves source as it was, so nested
  // containers are not shared.
  copy[0]["name"] = "changed";
  copy[1][0] = 99;
  EXPECT_EQ(std::string(source[0]["name"]), "kept");
  EXPECT_TRUE(source[1] == intArray({1, 2}));

  XmlRpcValue& alias = copy;
  // Assigning a value to itself through an alias keeps its content.
  copy = alias;
  EXPECT_EQ(std::string(copy[0]["name"]), "changed");

  // A value may take one of its own elements: the element is copied first.
  XmlRpcValue outer = source;
  outer = outer[1];
  EXPECT_TRUE(outer == intArray({1, 2}));
  XmlRpcValue moved = source;
  // The move source is a member of moved itself; afterwards moved is just that string.
  moved = std::move(moved[0]["name"]);
  EXPECT_TRUE(moved == XmlRpcValue("kept"));
}

TEST(XmlRpcValue, Equality) {
  XmlRpcValue ab, ba;
  ab["a"] = 1;
  ab["b"] = 2;
  ba["b"] = 2;
  ba["a"] = 1;
  XmlRpcValue ac;
  ac["a"] = 1;
  ac["c"] = 2;
  // NaN compares unequal even to itself, and 0.0 equals -0.0, so doubles compare by number, not by
  // bits.
  const XmlRpcValue nan = std::nan("");
  XmlRpcValue date1 = parsed("<value><dateTime.iso8601>20181005T14:03:07</dateTime.iso8601></value>");
  XmlRpcValue date2 = parsed("<value><dateTime.iso8601>20181005T14:03:08</dateTime.iso8601></value>");
  // Read dates carry the daylight-saving flag -1, empty ones 0; nothing else differs.
  XmlRpcValue emptyDate;
  emptyDate.assertType(XmlRpcValue::TypeDateTime);
  const XmlRpcValue readDate = parsed("<value><dateTime.iso8601>19000100T00:00:00</dateTime.iso8601></value>");
  XmlRpcValue a1 = ab, a2 = ab;
  // a2 differs from a1 only in the value under a.
  a2["a"] = 2;
  // Rows cover both insertion orders of one struct, cross-type pairs such as 1 against 1.0 and
  // true against 1, which are unequal, and dates that differ only in their daylight-saving flag.
  const struct {
    XmlRpcValue a, b;
    bool equal;
  } cases[] = {
      {ab, ba, true},
      {ab, ac, false},  // same values, other names
      {nan, nan, false},
      {0.0, -0.0, true},
      {1, 1.0, false},
      {true, 1, false},
      {true, true, true},
      {XmlRpcValue(xmlrpc_nil_t()), XmlRpcValue(xmlrpc_nil_t()), true},
      {XmlRpcValue(xmlrpc_nil_t()), XmlRpcValue(), false},
      {"abc", std::string("abc"), true},
      {"abc", "abd", false},
      {intArray({1, 2}), intArray({1, 2}), true},
      {intArray({1, 2}), intArray({1, 2, 3}), false},
      {date1, date1, true},
      {date1, date2, false},
      {emptyDate, readDate, true},
      {parsed("<value><base64>YWI=</base64></value>"), parsed("<value><base64>YWM=</base64></value>"), false},
      {parsed("<value><base64>YWI=</base64></value>"), "ab", false},
      {intArray({1, 2}), intArray({1, 3}), false},
      {a1, a2, false},  // same names, another value
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Each row checks == and != together, so the two operators cannot disagree.
    EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
    EXPECT_EQ(cases[i].a != cases[i].b, !cases[i].equal) << "case " << i;
  }
}

TEST(XmlRpcValue, StreamOutput) {
  XmlRpcValue a;
  a[0] = 1;
  a[1] = "a";
  a[2]["k"] = true;
  // Booleans print as 1 and strings without quotes.
  EXPECT_EQ(text(a), "{1,a,[k:1]}");
  XmlRpcValue s;
  s["b"] = "x";
  s["a"][1] = 2;  // element 0 is invalid and writes nothing
  // Members print in name order, a before b, though b was set first.
  EXPECT_EQ(text(s), "[a:{,2},b:x]");
  EXPECT_EQ(text(parsed("<value><dateTime.iso8601>20181005T14:03:07</dateTime.iso8601></value>")),
            "20181005T14:03:07");
  EXPECT_EQ(text(parsed("<value><base64>Zm9vYmFy</base64></value>")), "Zm9vYmFy");
  // Doubles use the default format %f: six decimals.
  EXPECT_EQ(text(1.0 / 3), "0.333333");
  // Nil and invalid values both print nothing.
  EXPECT_EQ(text(XmlRpcValue(xmlrpc_nil_t())) + text(XmlRpcValue()), "");
  EXPECT_EQ(XmlRpcValue::getDoubleFormat(), "%f");
}
