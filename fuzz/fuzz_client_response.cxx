// The client's reading of a reply: header scan, body length, body and the
// methodResponse parser, fed through a real socket as a server would send it.
#include "XmlRpcClient.h"
#include "XmlRpcSocket.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

using namespace XmlRpc;

namespace {

struct ReplyReader : XmlRpcClient {
  ReplyReader() : XmlRpcClient("127.0.0.1", 1, nullptr) {}

  void read(const uint8_t* data, size_t size) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return;
    // The whole reply waits in the socket, followed by the server's end of
    // stream; the socket buffer holds far more than the fuzzer's inputs.
    size_t sent = 0;
    while (sent < size) {
      ssize_t n = ::send(sv[1], data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    ::close(sv[1]);
    setfd(static_cast<unsigned>(sv[0]));
    XmlRpcSocket::setNonBlocking(getfd());

    _connectionState = STATE_READ_HEADER;
    _attempts = 1;  // no reconnection: there is no server to reach
    _header.clear();
    _response.clear();
    for (int i = 0; i < 10000 && handleEvent(XmlRpcDispatch::ReadEvent) != 0; ++i) {
    }
    if (_connectionState == STATE_IDLE) {
      XmlRpcValue result;
      parseResponse(result);
    }
    XmlRpcSource::close();
    _connectionState = STATE_NONE;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReplyReader reader;
  reader.read(data, size);
  return 0;
}
