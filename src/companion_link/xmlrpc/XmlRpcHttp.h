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

// Where the parts of a header are, as found by scanHeader; npos for what is
// not there.
struct HeaderScan {
  std::size_t lengthAt = std::string::npos;      // just after "Content-length: "
  std::size_t connectionAt = std::string::npos;  // just after "Connection: "
  std::size_t headerEnd = std::string::npos;     // the blank line
  std::size_t bodyAt = std::string::npos;        // just after the blank line
};

// Scans text from offset from, position by position, for the two fields (in
// any letter case, and not only at the start of a line; a later one wins)
// and for the blank line, CR LF CR LF or LF LF, that ends the header.  A
// blank line counts only once a byte follows it, so that the body has begun.
// skipContinue: a blank line right after "100 Continue" ends an interim
// reply, and the scan goes on to the real one.  The positions found are
// offsets into text, from its start.
HeaderScan scanHeader(const std::string& text, bool skipContinue, std::size_t from = 0);

// Reads the decimal number at text[pos] the way atoi does (blanks, a sign,
// digits), but without overflow: the result saturates far above any valid
// length.  The caller refuses anything outside 1 .. MAX_CONTENT_LENGTH.
long long readLength(const std::string& text, std::size_t pos);

inline bool validLength(long long n) { return n >= 1 && n <= MAX_CONTENT_LENGTH; }

// The length as the error texts show it, within the range of an int.
int lengthForMessage(long long n);

}  // namespace Http
}  // namespace XmlRpc
