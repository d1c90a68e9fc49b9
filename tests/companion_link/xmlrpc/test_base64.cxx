#include "xmlrpc_base64.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace XmlRpc;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string encode(const Bytes& in) {
  std::vector<char> out;
  int state = 0;
  xmlrpc_base64<char>().put(in.begin(), in.end(), std::back_inserter(out), state, crlf());
  EXPECT_EQ(state, 0);
  return std::string(out.begin(), out.end());
}

struct Decoded {
  Bytes bytes;
  int state = 0;
  std::size_t stoppedAt = 0;
};

Decoded decode(const std::string& text) {
  Decoded d;
  auto at = xmlrpc_base64<char>().get(text.begin(), text.end(), std::back_inserter(d.bytes), d.state);
  d.stoppedAt = static_cast<std::size_t>(at - text.begin());
  return d;
}

constexpr int END = xmlrpc_base64<char>::end_bit;
constexpr int FAILURE = xmlrpc_base64<char>::failure_bit;

}  // namespace

// Where each 6-bit value lies in the three bytes: setting one clears exactly
// its own bits (the codec alone would not show a setter that clobbers a
// later value's bits, since it always sets them in order).
TEST(Base64, GroupValuesOccupyTheirOwnBits) {
  const auto setValue = [](three2four& g, int which, int v) -> three2four& {
    switch (which) {
      case 0: return g.b64_0(v);
      case 1: return g.b64_1(v);
      case 2: return g.b64_2(v);
      default: return g.b64_3(v);
    }
  };
  const struct {
    int which;
    unsigned char b0, b1, b2;  // all bytes 0xff, then that value set to 0
  } cases[] = {
      {0, 0x03, 0xff, 0xff},
      {1, 0xfc, 0x0f, 0xff},
      {2, 0xff, 0xf0, 0x3f},
      {3, 0xff, 0xff, 0xc0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.which);
    three2four g;
    g.set_0(0xff).set_1(0xff).set_2(0xff);
    setValue(g, c.which, 0);
    EXPECT_EQ(g.get_0(), c.b0);
    EXPECT_EQ(g.get_1(), c.b1);
    EXPECT_EQ(g.get_2(), c.b2);
    setValue(g, c.which, 0x7f);  // only the low 6 bits count
    EXPECT_EQ(g.get_0() & g.get_1() & g.get_2(), 0xff);
  }
  three2four g;
  g.zero().set_0(0x12).set_1(0x34).set_2(0x56);  // "EjRW"
  EXPECT_EQ((std::vector<int>{g.b64_0(), g.b64_1(), g.b64_2(), g.b64_3()}), (std::vector<int>{4, 35, 17, 22}));
}

TEST(Base64, EncodesTheStandardVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},           {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},    {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\0", 3), "//4A"},
  };
  for (const auto& v : vectors)
    EXPECT_EQ(encode(bytes(v.first)), v.second) << v.first;
}

TEST(Base64, BreaksTheLineAfterEvery72Characters) {
  const Bytes b54(54, 0xff), b55(55, 0xff), b108(108, 0);
  const std::string line54(72, '/');
  EXPECT_EQ(encode(b54), line54 + "\n");
  EXPECT_EQ(encode(b55), line54 + "\n/w==");
  EXPECT_EQ(encode(b108), std::string(72, 'A') + "\n" + std::string(72, 'A') + "\n");
  // A padded final group never takes a line feed, even at a line's end.
  EXPECT_EQ(encode(Bytes(53, 0xff)), std::string(70, '/') + "8=");
}

TEST(Base64, WritesToAStream) {
  const Bytes in = bytes("foobar");
  std::ostringstream os;
  int state = 0;
  xmlrpc_base64<char>().put(in.begin(), in.end(), std::ostreambuf_iterator<char>(os), state, crlf());
  EXPECT_EQ(os.str(), "Zm9vYmFy");
}

TEST(Base64, DecodesWhateverTheEncoderWrites) {
  std::mt19937 random(4711);
  for (std::size_t n = 0; n < 300; n += 1 + n / 20) {
    Bytes in(n);
    for (auto& b : in)
      b = static_cast<unsigned char>(random());
    EXPECT_EQ(decode(encode(in)).bytes, in) << n << " bytes";
  }
}

TEST(Base64, DecodingCases) {
  const struct {
    std::string text;
    std::string bytes;
    int state;
    std::size_t stoppedAt;  // npos: the end of the text
  } cases[] = {
      {"Zm9vYmFy", "foobar", 0, std::string::npos},
      {"Zm9v\nYm\r\nF y", "foobar", 0, std::string::npos},  // breaks and blanks anywhere
      {"Zm9vYmE=", "fooba", 0, std::string::npos},
      {"Zg==", "f", 0, std::string::npos},
      {"Zg=", "f", END, std::string::npos},
      {"Zg==Zm9v", "f", 0, 4},      // nothing after the first padded group is read
      {"Zg=Zm9v", "f", 0, 3},
      {"Zm9vYmE", "foo", END, std::string::npos},  // an unpadded last group adds nothing
      {"Zm9vY", "foo", END | FAILURE, std::string::npos},
      {"Zm9v\n", "foo", END | FAILURE, std::string::npos},
      {"Zm9v=AAA", "foo", FAILURE, 4},  // "=" as a group's first character
      {"Zm9vY=AA", "foo", FAILURE, 5},  // ... or its second
      {"Z\x80m\xff" "9v", "foo", 0, std::string::npos},  // bytes from 128 up are skipped
      {"", "", 0, std::string::npos},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Decoded d = decode(c.text);
    EXPECT_EQ(d.bytes, bytes(c.bytes));
    EXPECT_EQ(d.state, c.state);
    EXPECT_EQ(d.stoppedAt, c.stoppedAt == std::string::npos ? c.text.size() : c.stoppedAt);
  }
}
