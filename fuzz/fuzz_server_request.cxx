// The server's handling of what a client sends: header scan, keep-alive,
// exact-length bodies with further requests behind them, the request parser,
// methods, introspection and multicall, over a real socket.
#include "XmlRpcDispatch.h"
#include "XmlRpcException.h"
#include "XmlRpcServer.h"
#include "XmlRpcServerConnection.h"
#include "XmlRpcServerMethod.h"
#include "XmlRpcSocket.h"
#include "XmlRpcValue.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

using namespace XmlRpc;

namespace {

struct Echo : XmlRpcServerMethod {
  explicit Echo(XmlRpcServer* s) : XmlRpcServerMethod("echo", s) {}
  // Returns the parameters as parsed, so the reply writes back every value the request parser
  // built.
  void execute(XmlRpcValue& params, XmlRpcValue& result) override { result = params; }
  std::string help() override { return "Returns its parameters"; }
};

struct Fault : XmlRpcServerMethod {
  explicit Fault(XmlRpcServer* s) : XmlRpcServerMethod("fault", s) {}
  void execute(XmlRpcValue& params, XmlRpcValue&) override {
    // Turns the first parameter into a fault reply with code 3, which drives the server's fault
    // path.
    throw XmlRpcException(params[0], 3);
  }
};

struct Service {
  XmlRpcServer server;
  Echo echo{&server};
  Fault fault{&server};
  Service() { server.enableIntrospection(true); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once and kept across inputs; its members register both methods with the server, and its
  // constructor turns on introspection.
  static Service service;
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = ::send(sv[1], data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  ::shutdown(sv[1], SHUT_WR);
  XmlRpcSocket::setNonBlocking(static_cast<unsigned>(sv[0]));
  XmlRpcSocket::setNonBlocking(static_cast<unsigned>(sv[1]));

  auto* connection = new XmlRpcServerConnection(static_cast<unsigned>(sv[0]), &service.server, true);
  char sink[65536];
  for (int i = 0; i < 10000; ++i) {
    unsigned next = connection->handleEvent(XmlRpcDispatch::ReadEvent);
    // Replies are drained after every event so the socket buffer never fills and stalls the
    // server's writes.
    while (::recv(sv[1], sink, sizeof(sink), 0) > 0) {
    }
    if (next == 0) {
      connection->close();  // deletes it
      connection = nullptr;
      break;
    }
  }
  // The 10000-event bound ran out with the connection still open.
  if (connection) connection->close();
  ::close(sv[1]);
  return 0;
}
