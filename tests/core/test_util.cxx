// The support utilities, one table per function.
#include "util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/un.h>

namespace {

TEST(Util, PowersOfTwo) {
  struct Row {
    std::uint32_t n, ceil, floor;
  };
  const Row rows[] = {
    {0, 0, 0},          {1, 1, 1},          {2, 2, 2},
    {3, 4, 2},          {1024, 1024, 1024}, {1025, 2048, 1024},
    {2147483648u, 2147483648u, 2147483648u}, {2147483649u, 0, 2147483648u},
    {4294967295u, 0, 2147483648u},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ceil2(r.n), r.ceil) << r.n;
    EXPECT_EQ(floor2(r.n), r.floor) << r.n;
  }
}

TEST(Util, VersionNumbers) {
  struct Row {
    const char* text;
    int value;
  };
  const Row rows[] = {
    {"1.2", 12000000},
    {"2.1b", 21000098},
    {"0.10.00", 1000142},
    {"abc", 'a' + 'b' + 'c'},
    {"", 0},
    {"-0.5", -4999999},
    // Not finite or beyond 64 bits: the number counts as 0, the rest is added.
    {"inf", 0},
    {"nan", 0},
    {"1e300x", 'x'},
    {"-1e300", 0},
    // Character codes above 127 count as negative on every architecture.
    {"1\xff", 10000000 - 1},
    // Beyond 32 bits only the low 32 are kept: 1000 x 10^7 = 10^10.
    {"1000", static_cast<int>(static_cast<std::uint32_t>(10000000000ull & 0xFFFFFFFFu))},
  };
  for (const Row& r : rows) EXPECT_EQ(ver2int(r.text), r.value) << r.text;
}

TEST(Util, BoundedCopy) {
  struct Row {
    const char* src;
    std::uint32_t size;
    const char* copied;
    std::uint32_t result;
  };
  const Row rows[] = {
    {"abcdef", 4, "abc", 6}, {"abcdef", 7, "abcdef", 6}, {"abcdef", 100, "abcdef", 6},
    {"abcdef", 1, "", 6},    {"", 4, "", 0},
  };
  for (const Row& r : rows) {
    char dest[16];
    std::memset(dest, '#', sizeof(dest));
    EXPECT_EQ(tavik_util::strlcpy(dest, r.src, r.size), r.result) << r.src << " " << r.size;
    EXPECT_STREQ(dest, r.copied);
    EXPECT_EQ(dest[std::strlen(r.copied) + 1], '#');  // nothing written past the terminator
  }
  char untouched[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(tavik_util::strlcpy(untouched, "abcdef", 0), 6u);
  EXPECT_EQ(std::string(untouched, 4), "####");
}

TEST(Util, Hashes) {
  const unsigned char abc[] = "abc";
  EXPECT_EQ(simple_hash_str(abc, 0), 26435u);
  EXPECT_EQ(simple_hash_data(abc, 3, 0), 26435u);
  EXPECT_EQ(simple_hash_data(abc, 0, 12345), 12345u);
  EXPECT_EQ(simple_hash_str(reinterpret_cast<const unsigned char*>(""), 777), 777u);
  // The rotation carries the top nibble round: 0xF0000000 rotated is 0x0000000F.
  const unsigned char zero[] = {0};
  EXPECT_EQ(simple_hash_data(zero, 1, 0xF0000000u), 0x0000000Fu);
}

TEST(Util, HexText) {
  const unsigned char bytes[] = {0x00, 0x7F, 0x80, 0xFF};
  struct Row {
    std::string got;
    const char* expected;
  };
  const Row rows[] = {
    {str2hex(reinterpret_cast<const unsigned char*>("abc"), 3), "61 62 63"},
    {str2hex(bytes, 4), "00 7F 80 FF"},
    {str2hex(bytes, 0), ""},
    {str2hex("abc"), "61 62 63"},
    {str2hex("abcdef", 2), "61 62"},
    {str2hex(static_cast<const char*>(nullptr)), ""},
    // A length whose text would not fit is refused, not written past the buffer.
    {str2hex(bytes, 0xFFFFFFFFu), ""},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.expected);
  // A long text after a short one: the buffer grows.
  const std::string big(1000, 'z');
  const std::string hex = str2hex(big.c_str());
  EXPECT_EQ(hex.size(), 2999u);
  EXPECT_EQ(hex.substr(0, 5), "7A 7A");
}

TEST(Util, BinaryText) {
  struct Row {
    std::uint32_t n, width;
    std::string expected;
  };
  const Row rows[] = {
    {5, 4, "0101"},
    {5, 0, std::string(29, '0') + "101"},
    {0xFFFFFFFFu, 32, std::string(32, '1')},
    {0xFFFFFFFFu, 1, "1"},
    {0x80000001u, 40, std::string(8, '0') + "1" + std::string(30, '0') + "1"},
    {1, 0xFFFFFFFFu, ""},  // refused
  };
  for (const Row& r : rows) EXPECT_EQ(std::string(uint2bin(r.n, r.width)), r.expected) << r.n << "/" << r.width;
}

TEST(Util, MilliSleep) {
  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  MilliSleep(0);
  MilliSleep(-5);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(20));
  t0 = Clock::now();
  MilliSleep(30);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(30));
}

TEST(Util, SocketSwitches) {
  const SOCKET tcp = static_cast<SOCKET>(socket(AF_INET, SOCK_STREAM, 0));
  const SOCKET local = static_cast<SOCKET>(socket(AF_UNIX, SOCK_STREAM, 0));
  ASSERT_NE(tcp, INVALID_SOCKET);
  ASSERT_NE(local, INVALID_SOCKET);

  EXPECT_EQ(set_nonblock(tcp, true), 0);
  EXPECT_TRUE(fcntl(static_cast<int>(tcp), F_GETFL) & O_NONBLOCK);
  EXPECT_EQ(set_nonblock(tcp, false), 0);
  EXPECT_FALSE(fcntl(static_cast<int>(tcp), F_GETFL) & O_NONBLOCK);
  EXPECT_EQ(set_nonblock(INVALID_SOCKET, true), -1);
  EXPECT_EQ(errno, EBADF);

  EXPECT_EQ(set_nodelay(tcp, true), 0);
  int v = 0;
  socklen_t size = sizeof(v);
  getsockopt(static_cast<int>(tcp), IPPROTO_TCP, TCP_NODELAY, &v, &size);
  EXPECT_EQ(v, 1);
  EXPECT_NE(set_nodelay(local, true), 0);  // not a TCP socket

  for (int dir : {0, 1}) {
    EXPECT_EQ(set_bufsize(tcp, dir, 65536), 0);
    int len = 0;
    EXPECT_EQ(get_bufsize(tcp, dir, &len), 0);
    EXPECT_GE(len, 65536) << dir;  // the kernel keeps room for its own use too
  }
  int rcv = 0, snd = 0;
  set_bufsize(tcp, 0, 8192);
  set_bufsize(tcp, 1, 32768);
  get_bufsize(tcp, 0, &rcv);
  get_bufsize(tcp, 1, &snd);
  EXPECT_LT(rcv, snd);  // direction 0 is the receive buffer, any other the send buffer

  EXPECT_EQ(set_cloexec(static_cast<int>(tcp), true), 0);
  closesocket(tcp);
  closesocket(local);
}

}  // namespace
