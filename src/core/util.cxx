/*
 * Holds small helpers: power-of-two rounding, a version string as a number, a bounded string copy,
 * thin socket-option wrappers, rotate-and-XOR hashes, and hex or binary text of data. str2hex and
 * uint2bin each write into a static buffer of their own that only grows, so the next call to the
 * same function overwrites a result. The close-on-exec and signal functions do nothing here;
 * set_cloexec reports success.
 */
#include "util.h"

#include "win_runtime.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char hexsym[] = "0123456789ABCDEF";

// The longest text str2hex or uint2bin makes; anything longer is a mistake
// of the caller, not something to allocate.
constexpr std::uint64_t TEXT_LIMIT = 64u * 1024 * 1024;

}  // namespace

std::uint32_t ceil2(std::uint32_t n) {
  // Decrementing first keeps an exact power unchanged. For 5, n becomes 4, the shifts fill in the
  // bits below to give 7, and 8 is returned; 0 wraps to all ones and back to 0.
  --n;
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return n + 1;
}

std::uint32_t floor2(std::uint32_t n) {
  // The shifts set every bit below the highest one: 5 becomes 7, and 7 minus 3 leaves only the top
  // bit, 4.
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return n - (n >> 1);
}

int ver2int(const char* s) {
  char* rest = nullptr;
  // rest ends up just past the number, so the loop below adds the codes of what follows. For
  // "2.1b", 21000000.5 truncates to 21000000, and 'b' adds 98.
  const double scaled = std::strtod(s, &rest) * 10000000.0 + 0.5;
  // Only a value that fits in 64 bits may be converted; "inf", "nan" and
  // huge numbers count as 0.
  std::uint32_t v = 0;
  if (std::isfinite(scaled) && scaled > -9223372036854775808.0 && scaled < 9223372036854775808.0)
    v = static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled)));
  // Signed codes, added modulo 2^32, the same on every architecture.
  for (; *rest; ++rest) v += static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(*rest)));
  return static_cast<int>(v);
}

std::uint32_t tavik_util::strlcpy(char* dest, const char* src, std::uint32_t size) {
  const std::size_t len = std::strlen(src);
  if (size > 0) {
    // size - 1 is only reached when size is at least 1, so it cannot wrap. "abcdef" with size 4
    // copies "abc" and returns 6.
    const std::size_t n = len < size - 1 ? len : size - 1;
    std::memcpy(dest, src, n);
    dest[n] = '\0';
  }
  return static_cast<std::uint32_t>(len);
}

int set_cloexec(int, bool) { return 0; }

int set_nonblock(SOCKET fd, bool on) {
  errno = 0;
  unsigned long v = on ? 1 : 0;
  if (ioctlsocket(fd, FIONBIO, &v) != 0) {
    errno = WSAGetLastError();
    return -1;
  }
  return 0;
}

int set_nodelay(SOCKET fd, bool on) {
  int v = on ? 1 : 0;
  return setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_NODELAY, &v, sizeof(v));
}

int get_bufsize(SOCKET fd, int dir, int* len) {
  socklen_t size = sizeof(*len);
  return getsockopt(static_cast<int>(fd), SOL_SOCKET, dir == 0 ? SO_RCVBUF : SO_SNDBUF, len, &size);
}

int set_bufsize(SOCKET fd, int dir, int len) {
  return setsockopt(static_cast<int>(fd), SOL_SOCKET, dir == 0 ? SO_RCVBUF : SO_SNDBUF, &len,
                    sizeof(len));
}

void save_signals() {}

void restore_signals() {}

std::uint32_t simple_hash_data(const unsigned char* buf, std::uint32_t len, std::uint32_t code) {
  // The rotation keeps every earlier byte in the value, where a plain shift would push each one
  // out after eight more bytes.
  for (std::uint32_t i = 0; i < len; ++i) code = ((code << 4) | (code >> 28)) ^ buf[i];
  return code;
}

std::uint32_t simple_hash_str(const unsigned char* str, std::uint32_t code) {
  while (*str) code = ((code << 4) | (code >> 28)) ^ *str++;
  return code;
}

const char* str2hex(const unsigned char* str, std::uint32_t len) {
  static std::vector<char> hexbuf;
  if (len == 0) return "";
  // Each byte takes three characters, and the last space is overwritten by the terminator, so
  // "abc" needs exactly 9.
  const std::uint64_t size = 3ull * len;
  if (size > TEXT_LIMIT) return "";
  if (hexbuf.capacity() < 192) hexbuf.reserve(192);
  if (hexbuf.size() < size) hexbuf.resize(size);
  char* p = hexbuf.data();
  for (std::uint32_t i = 0; i < len; ++i) {
    *p++ = hexsym[str[i] >> 4];
    *p++ = hexsym[str[i] & 0xF];
    *p++ = ' ';
  }
  *(p - 1) = '\0';
  return hexbuf.data();
}

const char* str2hex(const char* str, std::uint32_t len) {
  if (!str) return "";
  if (len == 0) len = static_cast<std::uint32_t>(std::strlen(str));
  return str2hex(reinterpret_cast<const unsigned char*>(str), len);
}

const char* uint2bin(std::uint32_t n, std::uint32_t len) {
  static std::vector<char> binbuf;
  if (len == 0) len = 32;
  // One character per bit plus the terminator: n 5 at width 4 gives "0101".
  const std::uint64_t size = static_cast<std::uint64_t>(len) + 1;
  if (size > TEXT_LIMIT) return "";
  if (binbuf.capacity() < 32) binbuf.reserve(32);
  if (binbuf.size() < size) binbuf.resize(size);
  char* p = binbuf.data();
  // Bits above the 32 there are read as 0, never as a shift by 32 or more.
  for (std::uint32_t bit = len; bit-- > 0;) *p++ = (bit < 32 && ((n >> bit) & 1)) ? '1' : '0';
  *p = '\0';
  return binbuf.data();
}

void MilliSleep(int msec) {
  // A negative count stops here, because cast to unsigned it would become a very long pause.
  if (msec <= 0) return;
  Sleep(static_cast<unsigned long>(msec));
}
