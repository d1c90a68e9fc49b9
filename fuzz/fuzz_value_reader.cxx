// Any text given to the value reader either fails cleanly, offset unmoved,
// or yields a value whose XML form reads back to the same XML form.
#include "XmlRpcValue.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);
  int offset = 0;
  XmlRpc::XmlRpcValue value(xml, &offset);
  if (!value.valid()) {
    if (offset != 0)
      std::abort();
    return 0;
  }
  if (offset <= 0 || static_cast<std::size_t>(offset) > size)
    std::abort();
  // NaN is unequal to itself, so the texts are compared, not the values.
  const std::string written = value.toXml();
  int again = 0;
  XmlRpc::XmlRpcValue reread(written, &again);
  if (!reread.valid() || static_cast<std::size_t>(again) != written.size() || reread.toXml() != written)
    std::abort();
  return 0;
}
