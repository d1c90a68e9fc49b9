// Small support functions ready for the rest of the program.
#pragma once

#include "win_socket.h"

#include <cstdint>

// Smallest power of two not below n (0 for 0 and for n above 2^31).
std::uint32_t ceil2(std::uint32_t n);
// Largest power of two not above n (0 for 0).
std::uint32_t floor2(std::uint32_t n);

// The leading decimal number times 10^7 (rounded), plus the character code
// of every character after it: "2.1b" is 21000098.  A number that is not
// finite or does not fit in 64 bits counts as 0.
int ver2int(const char* s);

namespace tavik_util {
// Copies at most size - 1 characters and a terminator (nothing when size is
// 0); returns the source's length, so a result >= size means it was cut.
// In a namespace of its own: newer C libraries declare a strlcpy too.
std::uint32_t strlcpy(char* dest, const char* src, std::uint32_t size);
}  // namespace tavik_util

int set_cloexec(int fd, bool on);
// 0, or -1 with errno set.
int set_nonblock(SOCKET fd, bool on);
int set_nodelay(SOCKET fd, bool on);
// dir 0: the receive buffer; any other: the send buffer.
int get_bufsize(SOCKET fd, int dir, int* len);
int set_bufsize(SOCKET fd, int dir, int len);
void save_signals();
void restore_signals();

// value = (value rotated left by 4) XOR byte, for each byte in turn.
std::uint32_t simple_hash_data(const unsigned char* buf, std::uint32_t len, std::uint32_t code = 0);
std::uint32_t simple_hash_str(const unsigned char* str, std::uint32_t code = 0);

// "61 62 63" for the bytes of "abc".  The text form takes the text's own
// length when len is 0.  The result is valid until the next call; "" for no
// bytes, a null text, or a result too large to make.
const char* str2hex(const unsigned char* str, std::uint32_t len);
const char* str2hex(const char* str, std::uint32_t len = 0);

// The lowest len bits of n as "0" and "1", most significant first; len 0
// means 32, and widths above 32 give leading zeros.  Valid until the next
// call; "" for a width too large to make.
const char* uint2bin(std::uint32_t n, std::uint32_t len = 0);

// Pauses; 0 or less returns at once.
void MilliSleep(int msec);
