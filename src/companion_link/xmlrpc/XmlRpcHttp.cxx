/*
 * Finds the two header fields and the end of an HTTP header in received text, reads the announced
 * body length with a parse that cannot overflow, and narrows that length for error texts.
 * scanHeader yields the offset that readLength starts from, and validLength then decides whether
 * the number is accepted.
 */
#include "XmlRpcHttp.h"

#include "win_runtime.h"

#include <climits>
#include <cstring>

namespace XmlRpc {
namespace Http {

HeaderScan scanHeader(const std::string& text, bool skipContinue, std::size_t from) {
  static const char CONTENT_LENGTH[] = "Content-length: ";
  static const char CONNECTION[] = "Connection: ";
  static const char CONTINUE[] = "100 Continue";
  const std::size_t CL = sizeof(CONTENT_LENGTH) - 1;
  const std::size_t CN = sizeof(CONNECTION) - 1;
  const std::size_t CONT = sizeof(CONTINUE) - 1;

  HeaderScan scan;
  const char* hp = text.data();
  const std::size_t len = text.length();
  for (std::size_t i = from; i < len; ++i) {
    const std::size_t left = len - i;
    // Both field names begin with C: most positions are passed at once.
    if ((hp[i] | 0x20) == 'c') {
      if (left > CL && _strnicmp(hp + i, CONTENT_LENGTH, CL) == 0) {
        scan.lengthAt = i + CL;
        continue;
      }
      if (left > CN && _strnicmp(hp + i, CONNECTION, CN) == 0) {
        scan.connectionAt = i + CN;
        continue;
      }
    }
    std::size_t blank = 0;
    if (left > 4 && std::memcmp(hp + i, "\r\n\r\n", 4) == 0)
      blank = 4;
    else if (left > 2 && std::memcmp(hp + i, "\n\n", 2) == 0)
      blank = 2;
    if (!blank) continue;
    // On an interim reply, i moves to the last byte of its blank line, and the loop's ++i steps to
    // the first byte after it, where scanning for the real header resumes.
    if (skipContinue && i - from > CONT && std::memcmp(hp + i - CONT, CONTINUE, CONT) == 0) {
      i += blank - 1;
      continue;
    }
    scan.headerEnd = i;
    scan.bodyAt = i + blank;
    break;
  }
  return scan;
}

long long readLength(const std::string& text, std::size_t pos) {
  // Once n reaches 2^40, further digits are ignored, so a run of twenty nines stays below about
  // 1.1e13 instead of overflowing, and validLength rejects it.
  const long long CEILING = 1LL << 40;
  std::size_t i = pos;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (n < CEILING) n = n * 10 + (text[i] - '0');
  return negative ? -n : n;
}

int lengthForMessage(long long n) {
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

}  // namespace Http
}  // namespace XmlRpc
