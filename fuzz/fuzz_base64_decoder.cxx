// Any text decodes to some bytes, and those bytes encode to a text that
// decodes to them again.
#include "xmlrpc_base64.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

// Base64 yields at most three bytes per four characters, so the output can never outgrow the
// input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Codec = XmlRpc::xmlrpc_base64<char>;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<unsigned char> bytes;
  int state = 0;
  const auto stopped = Codec().get(text.begin(), text.end(), std::back_inserter(bytes), state);
  // The decoder must report a stop point inside the text, and the state may carry only the end and
  // failure bits.
  if (stopped < text.begin() || stopped > text.end() || (state & ~(Codec::end_bit | Codec::failure_bit)))
    std::abort();
  if (bytes.size() > size)
    std::abort();

  std::vector<char> encoded;
  int unused = 0;
  // The bytes are encoded with CRLF line breaks and decoded again; the round trip must return them
  // unchanged.
  Codec().put(bytes.begin(), bytes.end(), std::back_inserter(encoded), unused, XmlRpc::crlf());
  std::vector<unsigned char> again;
  int againState = 0;
  Codec().get(encoded.begin(), encoded.end(), std::back_inserter(again), againState);
  if (again != bytes)
    std::abort();
  return 0;
}
