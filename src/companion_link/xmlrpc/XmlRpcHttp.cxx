#include "XmlRpcHttp.h"

#include <climits>

namespace XmlRpc {
namespace Http {

long long readLength(const std::string& text, std::size_t pos) {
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
