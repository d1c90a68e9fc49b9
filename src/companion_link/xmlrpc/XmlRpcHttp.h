// Limits that the client and the server apply to what a peer sends, and the
// reading of the announced body length that both rely on.
#pragma once

#include <cstddef>
#include <string>

namespace XmlRpc {
namespace Http {

// A header that has not ended by this size will not end sensibly.
const std::size_t MAX_HEADER = 64 * 1024;
// The largest body either side accepts; a larger announced length is refused
// before any of it is read, so a peer cannot make us hold what it claims.
const long long MAX_CONTENT_LENGTH = 16 * 1024 * 1024;

// Reads the decimal number at text[pos] the way atoi does (blanks, a sign,
// digits), but without overflow: the result saturates far above any valid
// length.  The caller refuses anything outside 1 .. MAX_CONTENT_LENGTH.
long long readLength(const std::string& text, std::size_t pos);

inline bool validLength(long long n) { return n >= 1 && n <= MAX_CONTENT_LENGTH; }

// The length as the error texts show it, within the range of an int.
int lengthForMessage(long long n);

}  // namespace Http
}  // namespace XmlRpc
